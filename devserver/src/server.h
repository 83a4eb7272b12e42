#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "api.h"
#include "certificates.h"
#include "clock.h"
#include "control.h"
#include "faults.h"
#include "lab_wireguard.h"
#include "model.h"
#include "options.h"
#include "state_dir.h"

namespace corvanta::devserver {

// The whole stand-in: state folder, certificates, model, the HTTPS listeners
// (one per address, all serving the same API) and the optional control
// interface. Requests are logged to stderr as method, path and status only.
class DevServer {
 public:
  // Prepares state, certificates and the lab server. Throws std::runtime_error.
  explicit DevServer(Options options);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Binds every listener and starts serving. Throws std::runtime_error.
  void Start();
  // Stops accepting, wakes delayed and stalled connections.
  void Stop();
  // Waits up to `limit` for the listeners to finish; false if some did not
  // (a client holding a keep-alive connection), and the caller may just exit.
  bool WaitStopped(std::chrono::milliseconds limit);

  int https_port() const { return https_port_; }
  std::optional<int> control_port() const { return control_port_; }
  const std::filesystem::path& ca_path() const { return tls_.ca_cert; }

 private:
  struct Listener {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
  };

  std::unique_ptr<httplib::SSLServer> MakeApiServer();
  void ServeApi(const httplib::Request& req, httplib::Response& res);
  void ServeControl(const httplib::Request& req, httplib::Response& res);
  void Launch(std::unique_ptr<httplib::Server> server);
  int BindInNetns(httplib::Server& server, const NetnsListen& where);
  void WaitUnlessStopping(std::chrono::milliseconds delay);
  void StallHandshake(int fd);
  static int OnClientHello(SSL* ssl, int* alert, void* self);

  Options options_;
  StateDir state_;
  TlsFiles tls_;
  Clock clock_;
  Model model_;
  FaultQueue faults_;
  RequestJournal journal_;
  std::unique_ptr<LabWireguard> registrar_;
  int lab_lock_fd_ = -1;
  std::unique_ptr<Api> api_;
  std::unique_ptr<Control> control_;

  int https_port_ = 0;
  std::optional<int> control_port_;
  std::vector<Listener> listeners_;
  std::atomic<int> running_{0};

  std::mutex stop_mutex_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
};

}  // namespace corvanta::devserver
