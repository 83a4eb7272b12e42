#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "app/core/storage/private_files.h"

namespace corvanta::privatefiles {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, int err = errno) {
  throw std::system_error(err, std::generic_category(), what + " " + path.string());
}

}  // namespace

fs::path userConfigFolder(const EnvironmentLookup& env) {
  if (auto config = env("XDG_CONFIG_HOME"); config && fs::path(*config).is_absolute()) {
    return fs::path(*config);
  }
  if (auto home = env("HOME"); home && !home->empty()) return fs::path(*home) / ".config";
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
    return fs::path(pw->pw_dir) / ".config";
  }
  throw std::runtime_error("no home folder for the preferences");
}

void createPrivateFolder(const fs::path& folder) {
  fs::path current;
  for (const auto& part : folder) {
    current /= part;
    if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) fail("cannot create", current);
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    fail("not a folder:", folder, ENOTDIR);
  if (st.st_uid == ::getuid() && (st.st_mode & 077) != 0) ::chmod(folder.c_str(), 0700);
}

std::string temporarySuffix() { return ".tmp-" + std::to_string(::getpid()); }

bool otherProcessRunning(long pid) {
  if (pid <= 0 || pid == ::getpid()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void writeAtomically(const fs::path& path, const std::string& data) {
  fs::path temp = path;
  temp += temporarySuffix();
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) fail("cannot create", temp);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      fail("cannot write", temp, err);
    }
    done += static_cast<size_t>(n);
  }
  // The data must be on disk before the rename makes it the file, or a power
  // loss could leave the new name pointing at empty blocks.
  int err = ::fsync(fd) != 0 ? errno : 0;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    fail("cannot flush", temp, err);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    fail("cannot rename onto", path, err);
  }
  int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace corvanta::privatefiles
