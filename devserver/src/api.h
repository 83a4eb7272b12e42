#pragma once

#include <string>

#include "clock.h"
#include "exchange.h"
#include "lab_wireguard.h"
#include "model.h"

namespace corvanta::devserver {

// The service's client API: bootstrap, metadata, profile, WireGuard config,
// support requests, account deletion and link tokens, plus the page a link
// token opens (standing in for the bot). Thread-safe: every request holds the
// model's mutex.
class Api {
 public:
  // `registrar` is set in lab mode only: then every config answer also
  // registers the device's key with the lab's WireGuard server.
  Api(Model& model, const Clock& clock, LabSettings lab, std::string server_public_key,
      const LabWireguard* registrar);

  ApiReply Handle(const ApiRequest& request);

  static constexpr std::chrono::hours kSupportInterval{24};
  static constexpr std::chrono::minutes kLinkTokenLifetime{10};

 private:
  ApiReply Bootstrap(const ApiRequest& request);
  ApiReply UpdateMetadata(const ApiRequest& request, Device& device);
  ApiReply Me(const Device& device);
  ApiReply WireguardConfig(Device& device);
  ApiReply SupportRequest(const ApiRequest& request, const Device& device);
  ApiReply DeleteAccount(const Device& device);
  ApiReply LinkToken(const ApiRequest& request, const Device& device);
  ApiReply BotStart(const ApiRequest& request);

  std::string NewAccountId() const;

  Model& model_;
  const Clock& clock_;
  LabSettings lab_;
  std::string server_public_key_;
  const LabWireguard* registrar_;
};

// Checks a device description: a JSON object whose always-sent members are
// non-empty texts and whose optional members, when present, are texts.
// Gives the problem, or an empty text when the payload is fine.
std::string CheckDevicePayload(const Json& payload);

}  // namespace corvanta::devserver
