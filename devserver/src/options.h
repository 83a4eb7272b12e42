#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lab_wireguard.h"

namespace corvanta::devserver {

struct HostPort {
  std::string host;
  int port = 0;  // 0: the system picks a free port
};

// An extra HTTPS listener inside a named network namespace (/run/netns/NAME),
// so clients in a lab namespace reach the same server.
struct NetnsListen {
  std::string netns;
  HostPort address;
};

// Where a lab server also listens unless told otherwise: the lab's service
// address in the server namespace, and loopback in the client namespace so a
// client there reaches "localhost" as it would on a desktop. Port 0: the
// port of --listen.
std::vector<NetnsListen> DefaultLabListeners();

struct Options {
  HostPort listen{"127.0.0.1", 8443};
  std::filesystem::path state_dir;
  std::optional<HostPort> control;
  bool lab = false;  // configure the lab's WireGuard server and register peers with it
  bool snapshot = false;
  std::vector<NetnsListen> netns_listen;
  LabSettings lab_settings;
  std::vector<std::string> extra_names;
};

// The options, or a message for the user (usage or the problem). `help` is
// set when the user asked for the usage text.
std::variant<Options, std::string> ParseOptions(const std::vector<std::string>& args, bool& help);

std::string Usage();

// "127.0.0.1:8443", "[::1]:0", "localhost:8443".
std::optional<HostPort> ParseHostPort(const std::string& text);
bool IsLoopbackAddress(const std::string& host);

}  // namespace corvanta::devserver
