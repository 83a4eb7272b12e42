#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::devserver {

// The server's state folder (CA, keys, optional model snapshot). Created with
// mode 0700 on first start; an existing folder must belong to this user and be
// closed to everyone else, because it holds private keys (an empty one is
// closed on the spot). An exclusive lock
// keeps a second server from sharing it.
class StateDir {
 public:
  // Throws std::runtime_error with a message fit for the user.
  explicit StateDir(std::filesystem::path dir);
  ~StateDir();
  StateDir(const StateDir&) = delete;
  StateDir& operator=(const StateDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path File(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
  int lock_fd_ = -1;
};

// Writes through a temporary file in the same folder, then renames, so a
// reader never sees a half-written file. Throws std::runtime_error.
void WriteFileAtomically(const std::filesystem::path& file, std::string_view contents, mode_t mode);

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);

}  // namespace corvanta::devserver
