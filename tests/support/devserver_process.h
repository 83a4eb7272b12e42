#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace corvanta::devserver {

// Runs corvanta-devserver as a child process for one test: a fresh state
// folder, HTTPS and control on free loopback ports, its log captured. The
// binary is the one built with the tests (CORVANTA_DEVSERVER_BIN overrides).
//
//   DevserverProcess server;
//   server.QueueFault({{"path", "/api/me"}, {"kind", "status"}, {"status", 503}});
//   ... point the client at server.base_url(), trusting server.ca_path() ...
//   auto sent = server.ReceivedRequests();
//
// The process is killed by its PID when the object dies; it also gets SIGTERM
// if the thread that started it dies, so a crashed test leaves nothing behind.
// Construct it on the test's main thread for that reason. Not thread-safe.
class DevserverProcess {
 public:
  using Json = nlohmann::ordered_json;

  struct Options {
    std::vector<std::string> extra_args;  // e.g. {"--snapshot"}
    // Empty: a new temporary folder, removed at the end. Given: used as is
    // and kept (for restart tests).
    std::string state_dir;
    std::chrono::milliseconds ready_timeout{15000};
  };

  DevserverProcess();
  // Throws std::runtime_error (with the server's log) when it does not get ready.
  explicit DevserverProcess(Options options);
  ~DevserverProcess();
  DevserverProcess(const DevserverProcess&) = delete;
  DevserverProcess& operator=(const DevserverProcess&) = delete;

  int https_port() const { return https_port_; }
  int control_port() const { return control_port_; }
  const std::string& ca_path() const { return ca_path_; }
  const std::string& state_dir() const { return state_dir_; }
  // "https://localhost:<port>"
  std::string base_url() const;
  pid_t pid() const { return pid_; }

  // One call to the control interface; throws std::runtime_error when it
  // cannot be made or answers outside 2xx. Gives the parsed answer.
  Json Control(const std::string& method, const std::string& path,
               const Json& body = nullptr) const;

  // Queues a fault (see the control interface's "kinds"); gives its id.
  std::int64_t QueueFault(const Json& fault) const;
  void ClearFaults() const;
  // {"access_notice": ..., "app_update": ...}, optionally with "device_id"
  // to set them for one account only; null clears.
  void SetNotices(const Json& notices) const;
  // {"access_mode": ..., "access_expires_at": ...}, optionally "device_id".
  void SetAccess(const Json& access) const;
  void BlockDevice(const std::string& stable_device_id, bool blocked = true) const;
  void AdvanceClock(std::chrono::seconds by) const;
  // Every API request so far: method, path, query, headers (lower-case
  // names), body, status (null when the connection was closed), fault.
  Json ReceivedRequests() const;
  // The form in which ReceivedRequests() shows an Authorization header
  // value: the scheme and the credentials' SHA-256, never the token itself.
  static std::string JournaledAuthorization(const std::string& header_value);
  void ClearRequests() const;
  // Accounts and devices as the server holds them (no tokens, no private keys).
  Json State() const;

  // The server's log so far (stderr).
  std::string LogText() const;

  // SIGTERM, then SIGKILL if it has not exited within 5 s. Gives the wait
  // status; later calls give the same.
  int Stop();

 private:
  [[noreturn]] void Abandon(const std::string& what);

  Options options_;
  std::string temp_root_;  // removed at the end when we made it
  std::string state_dir_;
  std::string log_path_;
  std::string ca_path_;
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  int https_port_ = 0;
  int control_port_ = 0;
  int wait_status_ = 0;
};

}  // namespace corvanta::devserver
