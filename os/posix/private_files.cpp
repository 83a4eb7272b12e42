#include "corvanta/os/private_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "corvanta/os/unique_fd.h"

namespace corvanta::os {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void Fail(const std::string& what, const fs::path& path, int error = errno) {
  throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

}  // namespace

bool WriteAll(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

void CreatePrivateFolder(const fs::path& folder, int own_levels) {
  fs::path current;
  for (const auto& part : folder) {
    current /= part;
    if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) Fail("cannot create", current);
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    Fail("not a folder:", folder, ENOTDIR);
  }
  // Folders that already existed keep their modes, except our own levels. A
  // sticky folder is shared by design (/tmp, /var/tmp): run as root with a
  // file placed straight in one, closing it would lock every other user out.
  fs::path own = folder;
  for (int level = 0; level < own_levels && !own.empty(); ++level, own = own.parent_path()) {
    if (::stat(own.c_str(), &st) == 0 && st.st_uid == ::getuid() && (st.st_mode & 077) != 0 &&
        (st.st_mode & S_ISVTX) == 0) {
      ::chmod(own.c_str(), 0700);
    }
    if (own == own.parent_path()) break;
  }
}

void AppendToFile(const fs::path& file, std::string_view data) {
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) Fail("cannot open", file);
  if (!WriteAll(fd.get(), data)) Fail("cannot write", file);
  if (::close(fd.release()) != 0) Fail("cannot close", file);
}

std::string TemporarySuffix() { return ".tmp-" + std::to_string(::getpid()); }

bool OtherProcessRunning(long pid) {
  if (pid <= 0 || pid == ::getpid()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void WriteFileAtomically(const fs::path& path, std::string_view data) {
  fs::path temp = path;
  temp += TemporarySuffix();
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) Fail("cannot create", temp);
  const auto fail_and_remove = [&temp](const char* what, const fs::path& where) {
    int error = errno;
    ::unlink(temp.c_str());
    Fail(what, where, error);
  };
  if (!WriteAll(fd.get(), data)) fail_and_remove("cannot write", temp);
  // The data must be on disk before the rename makes it the file, or a power
  // loss could leave the new name pointing at empty blocks.
  if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) fail_and_remove("cannot flush", temp);
  if (::rename(temp.c_str(), path.c_str()) != 0) fail_and_remove("cannot rename onto", path);
  UniqueFd folder(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) ::fsync(folder.get());
}

}  // namespace corvanta::os
