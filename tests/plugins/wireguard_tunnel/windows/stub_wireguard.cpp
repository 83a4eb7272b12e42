// Stands in for the WireGuard driver's library: one adapter, named by the
// test, with one peer whose newest handshake and bytes sent the test sets
// (StubSetAdapter, in the test's own process, where the backend reads it).
// The configuration is built to the driver's layout, with the interface's
// private key filled so a reader that forgot to wipe it would leave it.
// windows.h must come before the other system headers.
// clang-format off
#include <windows.h>
// clang-format on

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex g_mutex;
std::wstring g_name;
int64_t g_handshake_unix = 0;
uint64_t g_tx = 0;
int g_handle_tag = 0;

constexpr size_t kInterfaceSize = 80, kPeerSize = 136, kAllowedIpSize = 24;

template <typename T>
void Put(uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

}  // namespace

extern "C" __declspec(dllexport) void StubSetAdapter(const wchar_t* name, int64_t handshake_unix,
                                                     uint64_t tx) {
  std::lock_guard lock(g_mutex);
  g_name = name ? name : L"";
  g_handshake_unix = handshake_unix;
  g_tx = tx;
}

extern "C" __declspec(dllexport) void* __stdcall WireGuardOpenAdapter(const wchar_t* name) {
  std::lock_guard lock(g_mutex);
  if (g_name.empty() || g_name != name) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return &g_handle_tag;
}

extern "C" __declspec(dllexport) void __stdcall WireGuardCloseAdapter(void*) {}

extern "C" __declspec(dllexport) BOOL
    __stdcall WireGuardGetConfiguration(void* adapter, void* config, DWORD* bytes) {
  if (adapter != &g_handle_tag || !bytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const size_t need = kInterfaceSize + kPeerSize + kAllowedIpSize;
  if (*bytes < need) {
    *bytes = static_cast<DWORD>(need);
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  auto* out = static_cast<uint8_t*>(config);
  std::memset(out, 0, need);
  std::memset(out + 6, 0x5A, 32);  // the private key
  Put<uint32_t>(out + 72, 1);
  uint8_t* peer = out + kInterfaceSize;
  std::lock_guard lock(g_mutex);
  Put<uint64_t>(peer + 104, g_tx);
  const uint64_t ticks =
      g_handshake_unix ? static_cast<uint64_t>(g_handshake_unix + 11644473600LL) * 10000000ULL : 0;
  Put<uint64_t>(peer + 120, ticks);
  Put<uint32_t>(peer + 128, 1);
  *bytes = static_cast<DWORD>(need);
  return TRUE;
}
