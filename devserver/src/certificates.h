#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvanta::devserver {

class StateDir;

struct TlsFiles {
  std::filesystem::path ca_cert;
  std::filesystem::path server_cert;
  std::filesystem::path server_key;
};

struct ServerNames {
  std::vector<std::string> dns;
  std::vector<std::string> ips;
};

// Makes the state folder's own CA on first start and a server certificate
// signed by it for `names`. Both are reused while valid; the server
// certificate is issued again when it nears expiry, its names differ or the CA
// changed. Keys are P-256 and written 0600. Throws std::runtime_error.
TlsFiles EnsureCertificates(const StateDir& state, const ServerNames& names);

}  // namespace corvanta::devserver
