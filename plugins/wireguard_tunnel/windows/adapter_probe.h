#pragma once

#include <optional>
#include <string>

#include "corvanta/os/win32_handles.h"
#include "corvanta/plugins/wireguard_tunnel/tunnel_monitor.h"

namespace corvanta::plugins::wireguard {

// Reads a running tunnel's adapter through the WireGuard driver's library
// (wireguard.dll, shipped beside tunnel.dll): its newest handshake and the
// bytes it sent, which tell connecting from connected and a dead tunnel
// from an idle one.
class AdapterProbe {
 public:
  // Loads the library from `folder` only, never the search path: the
  // program runs elevated.
  explicit AdapterProbe(const std::wstring& folder);

  bool loaded() const { return open_ && close_ && get_; }
  // Nothing while the adapter is not there yet or cannot be read. The
  // configuration read holds the private key: it is wiped at once.
  std::optional<TunnelSample> Sample(const std::wstring& adapter_name) const;

 private:
  using Handle = void*;
  using OpenFunction = Handle(__stdcall*)(const wchar_t* name);
  using CloseFunction = void(__stdcall*)(Handle adapter);
  using GetFunction = int(__stdcall*)(Handle adapter, void* config, unsigned long* bytes);

  os::UniqueModule library_;
  OpenFunction open_ = nullptr;
  CloseFunction close_ = nullptr;
  GetFunction get_ = nullptr;
};

}  // namespace corvanta::plugins::wireguard
