#include <windows.h>

#include <memory>

#include "corvanta/engine/plugin_registrar.h"
#include "corvanta/os/wide_text.h"
#include "corvanta/plugins/screen_info.h"
#include "screen_info_channel.h"
#include "win32_displays.h"

namespace corvanta::plugins {
namespace {

// The monitor's device name ("\\.\DISPLAY1") is its id; its name is what the
// display adapter calls the attached monitor, else the device name.
DisplayDescription Describe(const Win32Display& d) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  std::string id;
  std::string name;
  if (GetMonitorInfoW(d.monitor, &info)) {
    id = os::WideToUtf8(info.szDevice).value_or("");
    DISPLAY_DEVICEW device{};
    device.cb = sizeof device;
    if (EnumDisplayDevicesW(info.szDevice, 0, &device, 0) && device.DeviceString[0]) {
      name = os::WideToUtf8(device.DeviceString).value_or("");
    }
  }
  if (name.empty()) name = id;
  return {id, name, ToLogical(d.bounds, d), ToLogical(d.work, d), d.scale};
}

// The monitors and the pointer, in the logical pixels of win32_displays.h.
class Win32ScreenBackend final : public ScreenBackend {
 public:
  ScreenPoint CursorPosition() const override {
    POINT p{};
    if (!GetCursorPos(&p)) return {};
    return ToLogical(p, EnumerateDisplays());
  }
  std::optional<DisplayDescription> PrimaryDisplay() const override {
    for (const Win32Display& d : EnumerateDisplays()) {
      if (d.primary) return Describe(d);
    }
    return std::nullopt;
  }
  std::vector<DisplayDescription> AllDisplays() const override {
    std::vector<DisplayDescription> all;
    for (const Win32Display& d : EnumerateDisplays()) all.push_back(Describe(d));
    return all;
  }
};

}  // namespace
}  // namespace corvanta::plugins

void RegisterScreenInfoPlugin(corvanta::engine::PluginRegistrar* registrar) {
  using namespace corvanta;
  registrar->AddPlugin(
      std::make_unique<
          engine::BackendPlugin<plugins::Win32ScreenBackend, plugins::ScreenInfoChannel>>(
          registrar->messenger()));
}
