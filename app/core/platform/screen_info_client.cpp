/*
 * Asks the screen-information plug-in for the pointer and the displays and turns its replies into
 * plain values. Each query awaits call() on its own copy of the channel and then reads the reply,
 * with parseDisplay() shared by both display queries. A missing required member comes out of the
 * awaited future as an exception, whereas a display list of the wrong type reads as empty.
 */
#include "app/core/platform/screen_info_client.h"

#include "corvanta/channels/screen_info.h"
#include "corvanta/engine/argument_reader.h"

namespace corvanta {

namespace si = channels::screen_info;
using engine::ArgumentReader;
using engine::EncodableValue;

// A missing id becomes "" and a missing scale factor 1.0, but the four bounds members are
// required: a display lacking one throws instead of coming back with a zero rectangle.
DisplayInfo ScreenInfoClient::parseDisplay(const EncodableValue& value) {
  ArgumentReader d(value);
  DisplayInfo info;
  info.id = d.OptionalString(si::kIdKey).value_or("");
  info.bounds = {d.RequiredDouble(si::kXKey), d.RequiredDouble(si::kYKey),
                 d.RequiredDouble(si::kWidthKey), d.RequiredDouble(si::kHeightKey)};
  // The visible width stands for the whole visible rectangle. Once it is present the other three
  // members are required too; without it `visible` stays empty and centring falls back to the
  // bounds.
  if (d.Has(si::kVisibleWidthKey)) {
    info.visible =
        Rect{d.RequiredDouble(si::kVisibleXKey), d.RequiredDouble(si::kVisibleYKey),
             d.RequiredDouble(si::kVisibleWidthKey), d.RequiredDouble(si::kVisibleHeightKey)};
  }
  info.scaleFactor = d.OptionalDouble(si::kScaleFactorKey).value_or(1.0);
  return info;
}

ScreenInfoClient::ScreenInfoClient(engine::BinaryMessenger* messenger)
    : ChannelClient(messenger, si::kChannel) {}
ScreenInfoClient::~ScreenInfoClient() = default;

// Each operation keeps the channel in its frame: the client may go first.
async::Future<std::pair<double, double>> ScreenInfoClient::cursorScreenPoint() {
  Channel channel = this->channel();
  EncodableValue v = co_await call(channel, si::kGetCursorScreenPoint);
  ArgumentReader point(v);
  co_return std::pair<double, double>{point.RequiredDouble(si::kXKey),
                                      point.RequiredDouble(si::kYKey)};
}

async::Future<DisplayInfo> ScreenInfoClient::primaryDisplay() {
  Channel channel = this->channel();
  EncodableValue v = co_await call(channel, si::kGetPrimaryDisplay);
  co_return parseDisplay(v);
}

async::Future<std::vector<DisplayInfo>> ScreenInfoClient::allDisplays() {
  Channel channel = this->channel();
  EncodableValue v = co_await call(channel, si::kGetAllDisplays);
  std::vector<DisplayInfo> out;
  if (auto* list = v.GetIf<engine::EncodableList>()) {
    // The plug-in's order is kept, and one malformed entry fails the whole list.
    for (const auto& d : *list) out.push_back(parseDisplay(d));
  }
  co_return out;
}

}  // namespace corvanta
