// corvanta-tunnel-service.exe "<configuration file>": the program the
// tunnel's service runs. It hands the encrypted configuration to the
// embeddable tunnel library (tunnel.dll, beside this program), which runs
// the service itself until the service manager stops it. The app's own
// executable thus never takes options of its own.
#include <windows.h>

#include <string>

#include "corvanta/os/win32_handles.h"

namespace {

// The library's entry point: runs the service for the configuration file
// and answers whether the tunnel ran.
using TunnelServiceFunction = unsigned char (*)(const wchar_t* config_file);

std::wstring ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(n);
  return path.substr(0, path.find_last_of(L'\\'));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return ERROR_INVALID_PARAMETER;
  // The library and what it loads come from this folder and the system's,
  // never the current folder or PATH: this program runs as SYSTEM.
  SetDllDirectoryW(L"");
  const std::wstring library = ProgramFolder() + L"\\tunnel.dll";
  corvanta::os::UniqueModule tunnel(
      LoadLibraryExW(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!tunnel) return ERROR_MOD_NOT_FOUND;
  auto run = reinterpret_cast<TunnelServiceFunction>(
      reinterpret_cast<void*>(GetProcAddress(tunnel.get(), "WireGuardTunnelService")));
  if (!run) return ERROR_PROC_NOT_FOUND;
  return run(argv[1]) ? 0 : 1;
}
