/*
 * Claims a private folder for one process and reads and writes whole files. The constructor
 * creates or checks the folder, then takes a lock that lasts until destruction. The free functions
 * accept any path and do not look at the lock, so callers need a live StateDir first.
 */
#include "state_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace corvanta::devserver {
namespace {

// Reads errno, so nothing that may change it can come between the failed call and this.
std::runtime_error Failure(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

StateDir::StateDir(std::filesystem::path dir) : path_(std::filesystem::absolute(dir)) {
  std::error_code ec;
  if (!std::filesystem::exists(path_, ec)) {
    if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
    // mkdir sets the private mode from the start. EEXIST is accepted because the checks below
    // judge the folder anyway.
    if (::mkdir(path_.c_str(), 0700) != 0 && errno != EEXIST) {
      throw Failure("cannot create state folder " + path_.string());
    }
  }
  struct stat st {};
  // lstat does not follow links, so a symbolic link is refused below.
  if (::lstat(path_.c_str(), &st) != 0) throw Failure("cannot read state folder " + path_.string());
  if (!S_ISDIR(st.st_mode)) throw std::runtime_error(path_.string() + " is not a folder");
  if (st.st_uid != ::geteuid()) {
    throw std::runtime_error("state folder " + path_.string() + " belongs to another user");
  }
  // Scripts often make the folder with a plain mkdir -p; an empty folder of
  // ours holds nothing yet, so closing it is safe.
  if ((st.st_mode & 077) != 0 && std::filesystem::is_empty(path_, ec) &&
      ::chmod(path_.c_str(), 0700) == 0) {
    st.st_mode &= ~077;
  }
  // 077 covers group and others: 0755 leaves 055 and is refused, 0700 leaves 0.
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
    throw std::runtime_error("state folder " + path_.string() + " is open to other users (mode " +
                             mode + "); it holds private keys, run: chmod 700 " + path_.string());
  }
  // The lock ends with the process, so a leftover file blocks nobody.
  lock_fd_ = ::open(File("lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ < 0) throw Failure("cannot open the state folder's lock");
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
    throw std::runtime_error("state folder " + path_.string() + " is in use by another server");
  }
}

StateDir::~StateDir() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void WriteFileAtomically(const std::filesystem::path& file, std::string_view contents,
                         mode_t mode) {
  std::string temp = file.string() + ".XXXXXX";
  // mkstemp fills in the X's in place.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw Failure("cannot write " + file.string());
  bool ok = ::fchmod(fd, mode) == 0;
  std::size_t done = 0;
  // write may take only part of the data.
  while (ok && done < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // Flushed before the rename, so a crash cannot leave the new name on unwritten data.
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
    // Built before unlink can change errno.
    const auto error = Failure("cannot write " + file.string());
    ::unlink(temp.c_str());
    throw error;
  }
}

// An empty file gives an empty string; nullopt means it could not be opened.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace corvanta::devserver
