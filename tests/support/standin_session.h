#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>
#include <memory>
#include <string>

#include "app/core/api/api_client.h"
#include "app/core/async/qt_clock.h"
#include "app/core/async/runtime.h"
#include "app/core/device/device_metadata.h"
#include "app/core/logging/app_logger.h"
#include "app/core/storage/preferences_store.h"
#include "app/core/storage/token_storage.h"
#include "corvanta/engine/qt_task_runner.h"
#include "devserver_process.h"
#include "qt_event_wait.h"

namespace corvanta::testing {

// A loopback port with nobody listening: bound, then released.
inline int closedLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// The payload this app sends for a device of this stable id.
inline DeviceMetadataPayload testDevicePayload(const std::string& stableId) {
  return DeviceMetadataPayload({.deviceFingerprint = "fp-" + stableId,
                                .stableDeviceId = stableId,
                                .stableIdSource = std::string(kStableIdSourceInstallId),
                                .deviceIntegrityStatus = "unknown",
                                .platform = std::string(kDevicePlatform),
                                .osVersion = "test",
                                .appVersion = "1.7.1+67",
                                .locale = "ru-RU",
                                .deviceName = std::nullopt});
}

// The app's HTTP client against a fresh stand-in on loopback, on the Qt loop:
// a log and a preferences file in a temporary folder, and a session made the
// way the start-up gate makes one.
class StandinSession {
 public:
  explicit StandinSession(const std::string& name) {
    // Qt keeps the program name's pointer: a literal, not `name`.
    ensureCoreApplication("corvanta_standin_test");
    dir_ = std::filesystem::temp_directory_path() /
           ("corvanta-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    AppLogger::Testing::reset();
    const std::string folder = dir_.string();
    AppLogger::Testing::setEnvironment([folder](const char* n) -> std::optional<std::string> {
      if (std::string(n) == "APPDATA") return folder;
      return std::nullopt;
    });
    (void)AppLogger::initialize();
    auto prefs = PreferencesStore::load(dir_ / "prefs.json");
    waitFor(prefs);
    preferences = prefs.get();
    tokens = std::make_shared<TokenStorage>(preferences);
  }
  ~StandinSession() {
    AppLogger::Testing::reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::shared_ptr<HttpClient> client(std::string baseUrl = {},
                                     async::Duration connect = async::Duration(10000)) {
    HttpClientOptions options;
    options.baseUrl = baseUrl.empty() ? server.base_url() : baseUrl;
    options.extraCaFiles.push_back(server.ca_path());
    options.connectTimeout = connect;
    return createHttpClient(tokens, options);
  }
  // A client whose connection is refused.
  std::shared_ptr<HttpClient> refusedClient() {
    return client("https://localhost:" + std::to_string(closedLoopbackPort()));
  }

  // Bootstraps a session for this stable id and stores its token.
  std::string signIn(const std::string& stableId) {
    const DeviceMetadataPayload payload = testDevicePayload(stableId);
    auto boot = client()->post("/api/device/bootstrap", payload.toJson());
    waitFor(boot);
    const std::string token = boot.get().body["token"];
    auto saved = tokens->saveToken(token, payload.sessionBindingKey());
    waitFor(saved);
    saved.get();
    return token;
  }

  // The signed-in account's identifier, as GET "/api/me" gives it.
  std::string deviceId() {
    auto me = client()->get("/api/me");
    waitFor(me);
    return me.get().body["device_id"].get<std::string>();
  }

  // The requests the stand-in received for one method and path.
  std::vector<devserver::DevserverProcess::Json> requests(const std::string& method,
                                                          const std::string& path) const {
    std::vector<devserver::DevserverProcess::Json> out;
    for (const auto& r : server.ReceivedRequests()) {
      if (r["method"] == method && r["path"] == path) out.push_back(r);
    }
    return out;
  }

  engine::QtTaskRunner runner;
  async::QtClock clock;
  async::ScopedRuntime runtime{&runner, &clock};
  devserver::DevserverProcess server;
  std::shared_ptr<PreferencesStore> preferences;
  std::shared_ptr<TokenStorage> tokens;

 private:
  std::filesystem::path dir_;
};

}  // namespace corvanta::testing
