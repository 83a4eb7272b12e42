#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

#include "devserver_process.h"

namespace corvanta::devserver {

using Json = nlohmann::ordered_json;

struct Reply {
  httplib::Error error = httplib::Error::Success;
  int status = 0;
  std::string body;
  std::string content_type;
  Json json() const { return Json::parse(body, nullptr, false); }
};

// A client of the stand-in's API over verified TLS, one connection per call
// so a connection-level fault never leaks into the next request.
class ApiClient {
 public:
  explicit ApiClient(const DevserverProcess& server, std::string host = "localhost");

  Reply Get(const std::string& path, const std::string& token = {}) const;
  Reply Post(const std::string& path, const Json& body, const std::string& token = {}) const;
  Reply PostText(const std::string& path, const std::string& body,
                 const std::string& token = {}) const;
  Reply Delete(const std::string& path, const std::string& token = {}) const;

  // Bootstraps a device session and gives its token; fails the test otherwise.
  std::string Bootstrap(const std::string& stable_device_id) const;
  std::string DeviceId(const std::string& token) const;

  std::chrono::milliseconds read_timeout{5000};

 private:
  Reply Send(const std::string& method, const std::string& path, const std::string& body,
             const std::string& token) const;

  std::string host_;
  int port_;
  std::string ca_;
};

// The server's clock, moved by the control interface.
std::chrono::system_clock::time_point ServerNow(const DevserverProcess& server);

// A complete device description as the app sends it.
Json DevicePayload(const std::string& stable_device_id);

}  // namespace corvanta::devserver
