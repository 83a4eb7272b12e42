#pragma once

namespace corvanta::engine {
class PluginRegistrar;
}

// Window management for the registrar's view window, on the channel of
// corvanta/channels/window_manager.h. Defined by the platform's backend
// library (corvanta_plugin_window_manager).
void RegisterWindowManagerPlugin(corvanta::engine::PluginRegistrar* registrar);

namespace corvanta::plugins {

// A host that keeps the window off the screen until the app's first frame
// (Qt Quick draws only into a mapped, exposed window) sets this dynamic
// property on the window: a QPoint, the position the window moves to on that
// frame. While it is set, setPosition only changes it and getBounds reports
// it, so no request brings the window onto the screen early.
inline constexpr char kPendingPositionProperty[] = "corvantaPendingPosition";

}  // namespace corvanta::plugins
