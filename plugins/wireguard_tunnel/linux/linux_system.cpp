#include "linux_system.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

namespace corvanta::plugins::wireguard {
namespace {

constexpr std::size_t kMaxOutput = 64 * 1024;
constexpr auto kToolTimeout = std::chrono::seconds(10);
constexpr int kCapNetAdmin = 12;

// Children get this environment and nothing of ours.
const char* const kCleanEnvironment[] = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C", nullptr};

struct Argv {
  explicit Argv(const std::vector<std::string>& args) {
    for (const auto& a : args) pointers.push_back(const_cast<char*>(a.c_str()));
    pointers.push_back(nullptr);
  }
  std::vector<char*> pointers;
};

void CloseQuietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// In the child, between fork and exec: async-signal-safe calls only.
[[noreturn]] void ExecChild(char* const* argv, int in, int out) {
  // The worker blocks SIGPIPE for itself; the tool starts with a clean mask.
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
      ::dup2(out, STDERR_FILENO) < 0) {
    ::_exit(127);
  }
  // Nothing else of ours (sockets, the engine's files) goes along.
  ::close_range(3, ~0u, 0);
  ::execve(argv[0], argv, const_cast<char* const*>(kCleanEnvironment));
  ::_exit(127);
}

bool WaitFor(pid_t pid, std::chrono::steady_clock::time_point deadline, int* status) {
  for (;;) {
    const pid_t r = ::waitpid(pid, status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

class RealLinuxSystem final : public LinuxSystem {
 public:
  explicit RealLinuxSystem(LogSink log) : log_(std::move(log)) {}

  std::optional<std::string> FindTool(std::string_view name) override {
    for (std::string_view folder : kSystemToolFolders) {
      std::string path = std::string(folder) + "/" + std::string(name);
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(path.c_str(), X_OK) == 0) {
        return path;
      }
    }
    return std::nullopt;
  }

  bool HasNetAdmin() override {
    // Per thread: the worker's own set, which its children inherit.
    std::ifstream status("/proc/thread-self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("CapEff:", 0) == 0) {
        const unsigned long long caps = std::strtoull(line.c_str() + 7, nullptr, 16);
        return (caps >> kCapNetAdmin) & 1u;
      }
    }
    return false;
  }

  ToolResult Run(const std::vector<std::string>& args, const std::string& input) override {
    ToolResult result;
    if (args.empty() || args[0].empty() || args[0][0] != '/') return result;
    // A tool that exits before reading its input must not end the program:
    // with SIGPIPE blocked on this thread the write fails with EPIPE instead.
    sigset_t pipe_signal;
    ::sigemptyset(&pipe_signal);
    ::sigaddset(&pipe_signal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    Argv argv(args);
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (::pipe2(in, O_CLOEXEC) != 0) return result;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      CloseQuietly(in[0]);
      CloseQuietly(in[1]);
      return result;
    }
    const pid_t pid = ::fork();
    if (pid == 0) ExecChild(argv.pointers.data(), in[0], out[1]);
    CloseQuietly(in[0]);
    CloseQuietly(out[1]);
    if (pid < 0) {
      CloseQuietly(in[1]);
      CloseQuietly(out[0]);
      return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + kToolTimeout;
    std::size_t written = 0;
    if (input.empty()) CloseQuietly(in[1]);
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    if (in[1] >= 0) ::fcntl(in[1], F_SETFL, O_NONBLOCK);
    // Feed and drain together, so a tool that writes before it has read
    // everything cannot block either side.
    while (out[0] >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd fds[2] = {{out[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
      if (::poll(fds, in[1] >= 0 ? 2 : 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
        break;
      }
      if (in[1] >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
        const ssize_t n = ::write(in[1], input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        if (n < 0 && errno != EAGAIN) written = input.size();
        if (written == input.size()) CloseQuietly(in[1]);
      }
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[4096];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0 && result.output.size() < kMaxOutput) {
          result.output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
          CloseQuietly(out[0]);
        }
      }
    }
    CloseQuietly(in[1]);
    CloseQuietly(out[0]);
    int status = 0;
    if (!WaitFor(pid, deadline, &status)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      Log(args[0] + " did not finish in time and was stopped");
      return {-1, std::move(result.output)};
    }
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }

  std::optional<pid_t> Spawn(const std::vector<std::string>& args) override {
    if (args.empty() || args[0].empty() || args[0][0] != '/') return std::nullopt;
    Argv argv(args);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return std::nullopt;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
      // A crashed program takes its daemon, and so its interface, along.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(127);
      ExecChild(argv.pointers.data(), null, null);
    }
    ::close(null);
    if (pid < 0) return std::nullopt;
    return pid;
  }

  bool ChildAlive(pid_t pid) override {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
  }

  void EndChild(pid_t pid, std::chrono::milliseconds grace) override {
    int status = 0;
    if (WaitFor(pid, std::chrono::steady_clock::now() + grace, &status)) return;
    ::kill(pid, SIGTERM);
    if (WaitFor(pid, std::chrono::steady_clock::now() + std::chrono::seconds(2), &status)) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }

  bool Exists(const std::string& path) override {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
  }

  void RemoveStaleSocket(const std::string& path) override {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
  }

  bool WriteFile(const std::string& path, const std::string& text) override {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
  }

  int64_t UnixNow() override { return static_cast<int64_t>(::time(nullptr)); }

  void Log(std::string_view line) override {
    if (log_) return log_(line);
    std::cerr << "wireguard_tunnel: " << line << std::endl;
  }

 private:
  LogSink log_;
};

}  // namespace

std::unique_ptr<LinuxSystem> MakeLinuxSystem(LogSink log) {
  return std::make_unique<RealLinuxSystem>(std::move(log));
}

}  // namespace corvanta::plugins::wireguard
