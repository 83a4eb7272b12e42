/*
 * Hands out tunnel addresses, writes client configs and changes a running WireGuard server's
 * settings. AllocateAddress picks an address that RenderClientConfig can put in a client's text
 * and SetPeer can allow on the server. The public LabWireguard methods that change the server
 * build key=value lines and pass them to Set, which opens a fresh socket for one request and one
 * reply. LabWireguard holds nothing but the socket path, so no connection has to be kept or
 * restored between calls.
 */
#include "lab_wireguard.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "crypto.h"

namespace corvanta::devserver {
namespace {

// Returns host byte order, so addresses can be masked, compared and counted up as plain integers.
// FormatIpv4 reverses it.
std::optional<uint32_t> ParseIpv4(const std::string& text) {
  in_addr addr{};
  if (inet_pton(AF_INET, text.c_str(), &addr) != 1) return std::nullopt;
  return ntohl(addr.s_addr);
}

std::string FormatIpv4(uint32_t value) {
  in_addr addr{htonl(value)};
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &addr, text, sizeof text);
  return text;
}

// Configs carry keys in base64, but the control protocol wants hex. The size check makes sure 32
// bytes become exactly 64 hex digits, and it runs before anything is sent.
std::string KeyHex(const std::string& key_base64) {
  const auto raw = Base64Decode(key_base64);
  if (!raw || raw->size() != 32) throw std::runtime_error("not a WireGuard key");
  return Hex(*raw);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice, and the second close could hit a descriptor
  // opened in between.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::optional<std::string> AllocateAddress(const std::string& pool, const std::string& server,
                                           const std::set<std::string>& used) {
  const auto slash = pool.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const auto base = ParseIpv4(pool.substr(0, slash));
  const int prefix = std::atoi(pool.c_str() + slash + 1);
  // The range keeps the shift below between 2 and 24 bits and leaves at least two host addresses
  // in the pool.
  if (!base || prefix < 8 || prefix > 30) return std::nullopt;
  const uint32_t mask = prefix == 0 ? 0 : ~uint32_t{0} << (32 - prefix);
  const uint32_t network = *base & mask;
  const uint32_t broadcast = network | ~mask;
  const auto server_ip = ParseIpv4(server);
  for (uint32_t ip = network + 1; ip < broadcast; ++ip) {
    if (server_ip && ip == *server_ip) continue;
    std::string text = FormatIpv4(ip);
    // The lookup compares text, so used must hold addresses in the dotted form that FormatIpv4
    // writes.
    if (!used.count(text)) return text;
  }
  return std::nullopt;
}

LabSettings LoopbackConfigs(LabSettings lab) {
  lab.dns = "127.0.0.1";
  lab.endpoint = "127.0.0.1:51820";
  return lab;
}

std::string RenderClientConfig(const ClientConfig& client, const LabSettings& lab) {
  std::string allowed;
  for (const auto& net : lab.allowed_ips) allowed += (allowed.empty() ? "" : ", ") + net;
  std::string text;
  text += "[Interface]\n";
  text += "PrivateKey = " + client.private_key + "\n";
  text += "Address = " + client.address + "/32\n";
  text += "DNS = " + lab.dns + "\n";
  text += "\n[Peer]\n";
  text += "PublicKey = " + client.server_public_key + "\n";
  text += "Endpoint = " + lab.endpoint + "\n";
  text += "AllowedIPs = " + allowed + "\n";
  text += "PersistentKeepalive = 25\n";
  return text;
}

void LabWireguard::ConfigureServer(const std::string& private_key, int listen_port) const {
  Set("private_key=" + KeyHex(private_key) + "\nlisten_port=" + std::to_string(listen_port) + "\n");
}

void LabWireguard::SetPeer(const std::string& public_key, const std::string& address) const {
  // replace_allowed_ips drops the peer's earlier addresses. Without it, setting a known peer again
  // would add the new address next to the old one.
  Set("public_key=" + KeyHex(public_key) + "\nreplace_allowed_ips=true\nallowed_ip=" + address +
      "/32\n");
}

void LabWireguard::RemovePeer(const std::string& public_key) const {
  Set("public_key=" + KeyHex(public_key) + "\nremove=true\n");
}

// Throws unless the server confirms the change. Fd closes the socket on every way out, including
// the throws.
void LabWireguard::Set(const std::string& lines) const {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = socket_.string();
  // The test uses >= because the terminating zero must fit too, and the copy below includes it.
  if (path.size() >= sizeof addr.sun_path) throw std::runtime_error("socket path too long");
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // Two seconds for each blocking read or write, so a silent server leads to an error instead of a
  // hang.
  timeval timeout{2, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    throw std::runtime_error("lab WireGuard server not reachable at " + path + ": " +
                             std::strerror(errno));
  }
  // An empty line ends a request, and each caller's lines already end in a newline, so one more
  // completes it. A short write counts as failure because the server would wait for the rest.
  const std::string request = "set=1\n" + lines + "\n";
  if (::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    throw std::runtime_error("lab WireGuard server: write failed");
  }
  std::string reply;
  char buffer[256];
  // The whole reply is searched after each read, since the closing empty line may be split across
  // two reads.
  while (reply.find("\n\n") == std::string::npos) {
    const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
    if (n <= 0) throw std::runtime_error("lab WireGuard server: no answer");
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  // The reply must begin with errno=0. For anything else the first line goes into the error text.
  if (reply.rfind("errno=0\n", 0) != 0) {
    throw std::runtime_error("lab WireGuard server refused: " + reply.substr(0, reply.find('\n')));
  }
}

}  // namespace corvanta::devserver
