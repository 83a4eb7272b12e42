#pragma once

namespace corvanta::engine {
class PluginRegistrar;
}

// Display information on the channel "corvanta/screen_info", in logical
// pixels of the virtual desktop:
//   getCursorScreenPoint -> {x, y}
//   getPrimaryDisplay -> display
//   getAllDisplays -> [display]
// where display = {id, name, x, y, width, height, visibleX, visibleY,
// visibleWidth, visibleHeight, scaleFactor}; the visible area leaves out
// panels and docks.
void RegisterScreenInfoPlugin(corvanta::engine::PluginRegistrar* registrar);
