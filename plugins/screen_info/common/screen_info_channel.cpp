/*
 * Answers method calls about the displays and the mouse pointer. The constructor installs a
 * handler that matches the method name, asks the backend and replies with maps built from its
 * answer. Nothing is cached here, so each call queries the backend again.
 */
#include "screen_info_channel.h"

#include <string>

#include "corvanta/channels/screen_info.h"

namespace corvanta::plugins {

namespace si = channels::screen_info;
using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

namespace {
EncodableValue Key(std::string_view key) { return EncodableValue(std::string(key)); }
}  // namespace

// Flattens both rectangles into one map: the plain keys hold the whole display, the visible ones
// the part without panels and task bars.
EncodableMap ScreenInfoChannel::Encode(const DisplayDescription& d) {
  return EncodableMap{{Key(si::kIdKey), d.id},
                      {Key(si::kNameKey), d.name},
                      {Key(si::kXKey), d.bounds.x},
                      {Key(si::kYKey), d.bounds.y},
                      {Key(si::kWidthKey), d.bounds.width},
                      {Key(si::kHeightKey), d.bounds.height},
                      {Key(si::kVisibleXKey), d.visible.x},
                      {Key(si::kVisibleYKey), d.visible.y},
                      {Key(si::kVisibleWidthKey), d.visible.width},
                      {Key(si::kVisibleHeightKey), d.visible.height},
                      {Key(si::kScaleFactorKey), d.scale_factor}};
}

ScreenInfoChannel::ScreenInfoChannel(engine::BinaryMessenger* messenger,
                                     const ScreenBackend& backend)
    : backend_(backend), channel_(messenger, std::string(si::kChannel)) {
  // The handler captures this, so the object must stay at its address while calls can arrive.
  channel_.SetMethodCallHandler(
      [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        if (call.method == si::kGetCursorScreenPoint) {
          ScreenPoint p = backend_.CursorPosition();
          return result->Success(EncodableMap{{Key(si::kXKey), p.x}, {Key(si::kYKey), p.y}});
        }
        if (call.method == si::kGetPrimaryDisplay) {
          auto primary = backend_.PrimaryDisplay();
          // Having no display is an error here, because the reply would have no map to carry; the
          // list of all displays is simply empty then.
          if (!primary) {
            return result->Error(std::string(si::kErrorNoDisplay), "no display is connected");
          }
          return result->Success(Encode(*primary));
        }
        if (call.method == si::kGetAllDisplays) {
          EncodableList all;
          for (const DisplayDescription& d : backend_.AllDisplays()) all.emplace_back(Encode(d));
          return result->Success(all);
        }
        // The branches above return with their reply, so only unknown method names get here and a
        // call is answered once.
        result->NotImplemented();
      });
}

}  // namespace corvanta::plugins
