#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::plugins::wireguard {

struct ToolResult {
  int exit_code = -1;  // -1: could not start, was killed, or timed out
  std::string output;  // stdout and stderr together, capped
};

// What the Linux backend needs from the system, in one seam so its command
// sequences can be checked without root. Called from the backend's worker
// thread only (capabilities and network namespace are per thread on Linux,
// and children inherit that thread's).
class LinuxSystem {
 public:
  virtual ~LinuxSystem() = default;

  // The absolute path of a system tool, looked up in a fixed list of system
  // folders, never in PATH: the program runs with network rights, and PATH
  // is whatever the user's session had.
  virtual std::optional<std::string> FindTool(std::string_view name) = 0;
  // Whether the calling thread holds CAP_NET_ADMIN.
  virtual bool HasNetAdmin() = 0;
  // Runs a tool (argv[0] an absolute path) to completion with a clean
  // environment; `input` goes to its standard input, which is how secrets
  // reach it. Bounded in time.
  virtual ToolResult Run(const std::vector<std::string>& argv, const std::string& input = {}) = 0;
  // Starts a long-running child with a clean environment, its output
  // discarded, ended by the kernel if the starting thread goes away.
  virtual std::optional<pid_t> Spawn(const std::vector<std::string>& argv) = 0;
  // True while the child runs; reaps it once it has ended.
  virtual bool ChildAlive(pid_t pid) = 0;
  // Waits up to `grace` for the child to end by itself, then SIGTERM, then
  // SIGKILL; always reaps it.
  virtual void EndChild(pid_t pid, std::chrono::milliseconds grace) = 0;
  virtual bool Exists(const std::string& path) = 0;
  // Removes a socket file left by a killed daemon; nothing else.
  virtual void RemoveStaleSocket(const std::string& path) = 0;
  virtual bool WriteFile(const std::string& path, const std::string& text) = 0;
  // Seconds since the epoch: what `wg` reports handshakes in.
  virtual int64_t UnixNow() = 0;
  virtual void Log(std::string_view line) = 0;
};

using LogSink = std::function<void(std::string_view line)>;

// The real system. The log sink defaults to standard error.
std::unique_ptr<LinuxSystem> MakeLinuxSystem(LogSink log = nullptr);

// Folders searched for system tools, in order.
inline constexpr std::string_view kSystemToolFolders[] = {"/usr/sbin", "/usr/bin", "/sbin", "/bin"};

}  // namespace corvanta::plugins::wireguard
