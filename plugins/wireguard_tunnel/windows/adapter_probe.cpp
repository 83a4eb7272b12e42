#include "adapter_probe.h"

// windows.h first: the network headers build on it.
// clang-format off
#include <windows.h>
#include <winsock2.h>
#include <ws2ipdef.h>
// clang-format on

#include <cstddef>
#include <vector>

#include "corvanta/plugins/wireguard_tunnel/adapter_configuration.h"

namespace corvanta::plugins::wireguard {
namespace {

// The driver library's records, only to hold the shared reader's offsets to
// the real types.
struct alignas(8) InterfaceRecord {
  DWORD flags;
  WORD listen_port;
  BYTE private_key[32];
  BYTE public_key[32];
  DWORD peers_count;
};
struct alignas(8) PeerRecord {
  DWORD flags;
  DWORD reserved;
  BYTE public_key[32];
  BYTE preshared_key[32];
  WORD persistent_keepalive;
  SOCKADDR_INET endpoint;
  DWORD64 tx_bytes;
  DWORD64 rx_bytes;
  DWORD64 last_handshake;
  DWORD allowed_ips_count;
};
struct alignas(8) AllowedIpRecord {
  union {
    IN_ADDR v4;
    IN6_ADDR v6;
  } address;
  ADDRESS_FAMILY family;
  BYTE cidr;
};
namespace layout = adapter_layout;
static_assert(sizeof(InterfaceRecord) == layout::kInterfaceSize);
static_assert(offsetof(InterfaceRecord, peers_count) == layout::kInterfacePeersCount);
static_assert(sizeof(PeerRecord) == layout::kPeerSize);
static_assert(offsetof(PeerRecord, tx_bytes) == layout::kPeerTxBytes);
static_assert(offsetof(PeerRecord, last_handshake) == layout::kPeerLastHandshake);
static_assert(offsetof(PeerRecord, allowed_ips_count) == layout::kPeerAllowedIpsCount);
static_assert(sizeof(AllowedIpRecord) == layout::kAllowedIpSize);

template <typename F>
F Find(HMODULE library, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace

AdapterProbe::AdapterProbe(const std::wstring& folder) {
  const std::wstring path = folder + L"\\wireguard.dll";
  library_.reset(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!library_) return;
  open_ = Find<OpenFunction>(library_.get(), "WireGuardOpenAdapter");
  close_ = Find<CloseFunction>(library_.get(), "WireGuardCloseAdapter");
  get_ = Find<GetFunction>(library_.get(), "WireGuardGetConfiguration");
}

std::optional<TunnelSample> AdapterProbe::Sample(const std::wstring& adapter_name) const {
  if (!loaded()) return std::nullopt;
  Handle adapter = open_(adapter_name.c_str());
  if (!adapter) return std::nullopt;
  // Grows once or twice at most: a peer or allowed IP added between calls.
  std::vector<uint8_t> buffer(4096);
  bool read = false;
  for (int attempt = 0; attempt < 4 && !read; ++attempt) {
    unsigned long bytes = static_cast<unsigned long>(buffer.size());
    if (get_(adapter, buffer.data(), &bytes)) {
      buffer.resize(bytes);
      read = true;
    } else if (GetLastError() == ERROR_MORE_DATA && bytes > buffer.size() && bytes < (1u << 24)) {
      SecureZeroMemory(buffer.data(), buffer.size());
      buffer.resize(bytes);
    } else {
      break;
    }
  }
  close_(adapter);
  std::optional<TunnelSample> sample;
  if (read) sample = ReadAdapterConfiguration(buffer);
  SecureZeroMemory(buffer.data(), buffer.size());
  return sample;
}

}  // namespace corvanta::plugins::wireguard
