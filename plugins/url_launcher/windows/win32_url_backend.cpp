// windows.h must come before the other system headers.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <memory>

#include "corvanta/engine/plugin_registrar.h"
#include "corvanta/os/wide_text.h"
#include "corvanta/plugins/url_launcher.h"
#include "url_launcher_channel.h"

namespace corvanta::plugins {
namespace {

// The user's default browser, through the shell's handler for the address's
// scheme. The channel lets only http and https addresses through.
class Win32UrlBackend final : public UrlBackend {
 public:
  bool Open(const std::string& url) override {
    std::optional<std::wstring> wide = os::Utf8ToWide(url);
    if (!wide) return false;
    // ShellExecuteW answers a value above 32 on success.
    HINSTANCE result =
        ShellExecuteW(nullptr, L"open", wide->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
  }
};

}  // namespace
}  // namespace corvanta::plugins

void RegisterUrlLauncherPlugin(corvanta::engine::PluginRegistrar* registrar) {
  using namespace corvanta;
  registrar->AddPlugin(
      std::make_unique<
          engine::BackendPlugin<plugins::Win32UrlBackend, plugins::UrlLauncherChannel>>(
          registrar->messenger()));
}
