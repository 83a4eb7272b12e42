/*
 * Turns the command line into an Options value, or into a text to print. ParseOptions reads the
 * arguments in one pass, checking each value's form as it goes. Rules that depend on more than one
 * option wait until the loop is done, so --lab may stand before or after the options it affects.
 * ParseHostPort splits addresses and IsLoopbackAddress decides which are local, and together they
 * keep listeners and client configs on loopback outside the lab. Nothing is opened or started
 * here.
 */
#include "options.h"

#include <arpa/inet.h>

#include <cctype>

namespace corvanta::devserver {

// The lab addresses and the socket path in this text repeat the defaults in LabSettings by hand,
// so a change there must be made here too.
std::string Usage() {
  return "usage: corvanta-devserver --state-dir DIR [--listen HOST:PORT] [--control HOST:PORT]\n"
         "                          [--lab] [--snapshot] [--netns-listen NETNS=HOST:PORT]...\n"
         "                          [--lab-socket PATH] [--lab-endpoint HOST:PORT] [--name "
         "DNS]...\n"
         "\n"
         "  --listen HOST:PORT        HTTPS API address, numeric loopback (default "
         "127.0.0.1:8443;\n"
         "                            port 0 picks one); with --lab also 10.7.254.1\n"
         "  --state-dir DIR           CA, keys and snapshot; created 0700 on first start\n"
         "  --control HOST:PORT       control interface for tests, loopback only (off by default)\n"
         "  --lab                     drive the lab (scripts/lab up): configure its WireGuard\n"
         "                            server, register clients, listen in its namespaces\n"
         "  --snapshot                keep the model in DIR/model.json across restarts\n"
         "  --netns-listen NS=HOST:PORT  another HTTPS listener inside network namespace NS\n"
         "                            (with --lab the default is the lab's two namespaces)\n"
         "  --lab-socket PATH         the lab server's control socket\n"
         "                            (default /run/wireguard/cvlab-srv.sock)\n"
         "  --lab-endpoint HOST:PORT  the endpoint in configs (default 10.7.254.1:51820 with "
         "--lab,\n"
         "                            else 127.0.0.1:51820; loopback only without --lab)\n"
         "  --name DNS                another DNS name for the server certificate\n"
         "\n"
         "When ready it prints one line: ready https=PORT control=PORT|- ca=PATH\n";
}

// Reads the service address from a fresh LabSettings, so the server-side listener follows that
// default. ParseOptions uses this list when --lab is given without a single --netns-listen.
std::vector<NetnsListen> DefaultLabListeners() {
  return {{"corvanta-lab-srv", {LabSettings{}.service_address, 0}},
          {"corvanta-lab-cli", {"127.0.0.1", 0}}};
}

// Accepts HOST:PORT, or [HOST]:PORT for IPv6. It checks the shape and the port but not whether the
// host is a real address, which is left to the callers.
std::optional<HostPort> ParseHostPort(const std::string& text) {
  HostPort out;
  std::string port;
  if (!text.empty() && text[0] == '[') {
    const auto close = text.find(']');
    // After the bracket there must be a colon, and the size test keeps the index inside the text.
    // From [::1]:8443 come the host ::1 and the port 8443.
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return std::nullopt;
    }
    out.host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    // A second colon means an IPv6 address without brackets, where it is unclear which colon
    // starts the port. So ::1:8443 is refused.
    if (colon == std::string::npos || text.find(':') != colon) return std::nullopt;
    out.host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  // At most five digits, so the stoi below cannot overflow and 65535 is the only limit left to
  // test. Port 0 passes.
  if (out.host.empty() || port.empty() || port.size() > 5) return std::nullopt;
  // Checking every character first matters because stoi would accept a sign or leading spaces, and
  // would ignore letters after the number.
  for (char c : port) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  out.port = std::stoi(port);
  if (out.port > 65535) return std::nullopt;
  return out;
}

bool IsLoopbackAddress(const std::string& host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// A request for help also returns a text, so the caller must look at help to tell it from an
// error. When an option that takes one value is repeated, the last one wins, while --netns-listen
// and --name collect.
std::variant<Options, std::string> ParseOptions(const std::vector<std::string>& args, bool& help) {
  Options options;
  help = false;
  bool endpoint_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument and moves the loop past it. The reference arg still points at the
    // option itself, so the messages below name the option and not its value. A following option
    // is taken as a value too.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    if (arg == "--help" || arg == "-h") {
      help = true;
      return Usage();
    } else if (arg == "--lab") {
      options.lab = true;
    } else if (arg == "--snapshot") {
      options.snapshot = true;
    } else if (arg == "--state-dir") {
      auto v = value();
      if (!v || v->empty()) return std::string("--state-dir needs a folder");
      options.state_dir = *v;
    } else if (arg == "--listen" || arg == "--control" || arg == "--lab-endpoint") {
      auto v = value();
      // A missing value and a malformed one end in the same error.
      auto address = v ? ParseHostPort(*v) : std::nullopt;
      if (!address) return arg + " needs HOST:PORT";
      if (arg == "--listen") options.listen = *address;
      if (arg == "--control") {
        // Anyone who reaches the control interface can read every session's
        // requests and change the service: loopback only.
        if (!IsLoopbackAddress(address->host)) {
          return std::string("--control must be a numeric loopback address (127.0.0.1 or ::1)");
        }
        options.control = *address;
      }
      if (arg == "--lab-endpoint") {
        // Kept as text because the client config prints it unchanged. It has passed ParseHostPort,
        // which the check after the loop relies on.
        options.lab_settings.endpoint = *v;
        endpoint_given = true;
      }
    } else if (arg == "--netns-listen") {
      auto v = value();
      // Splits at the first equals sign. A missing value is treated like a missing sign, so both
      // give the same message.
      const auto eq = v ? v->find('=') : std::string::npos;
      if (eq == std::string::npos) return std::string("--netns-listen needs NETNS=HOST:PORT");
      NetnsListen extra;
      extra.netns = v->substr(0, eq);
      auto address = ParseHostPort(v->substr(eq + 1));
      // The name may hold letters, digits, underscore, dot and hyphen. With no slash, and with "."
      // and ".." refused, it stays a single path component and cannot lead to another folder.
      const bool plain_name = !extra.netns.empty() && extra.netns != "." && extra.netns != ".." &&
                              extra.netns.find_first_not_of(
                                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                  "0123456789_.-") == std::string::npos;
      if (!plain_name || !address) return std::string("--netns-listen needs NETNS=HOST:PORT");
      extra.address = *address;
      options.netns_listen.push_back(extra);
    } else if (arg == "--lab-socket") {
      auto v = value();
      if (!v || v->empty()) return std::string("--lab-socket needs a path");
      options.lab_settings.wg_socket = *v;
    } else if (arg == "--name") {
      auto v = value();
      if (!v || v->empty()) return std::string("--name needs a DNS name");
      options.extra_names.push_back(*v);
    } else {
      return "unknown argument: " + arg;
    }
  }
  if (options.state_dir.empty()) return std::string("--state-dir is required");
  // The API hands out private keys and sessions to whoever reaches it: it
  // stays on loopback, or in the lab on the lab's own service address.
  const bool lab_address =
      options.lab && options.listen.host == options.lab_settings.service_address;
  // The service address is compared as text and is accepted just with --lab. Any other host must
  // be numeric loopback.
  if (!IsLoopbackAddress(options.listen.host) && !lab_address) {
    return "--listen must be a numeric loopback address (127.0.0.1 or ::1), or with --lab the "
           "lab's service address " +
           options.lab_settings.service_address;
  }
  if (!options.lab) {
    // Outside the lab a config must not lead a tunnel past loopback.
    const std::string endpoint = options.lab_settings.endpoint;
    options.lab_settings = LoopbackConfigs(options.lab_settings);
    if (endpoint_given) {
      // The dereference needs no test: endpoint_given is set after the same text was parsed
      // successfully in the loop.
      if (!IsLoopbackAddress(ParseHostPort(endpoint)->host)) {
        return std::string("--lab-endpoint without --lab must be a loopback address");
      }
      options.lab_settings.endpoint = endpoint;
    }
  }
  // One --netns-listen is enough to replace both default listeners; they are not added to the
  // user's list.
  if (options.lab && options.netns_listen.empty()) options.netns_listen = DefaultLabListeners();
  return options;
}

}  // namespace corvanta::devserver
