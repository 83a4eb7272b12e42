#include "app/core/platform/screen_info_client.h"

#include "app/core/async/method_call.h"
#include "corvanta/channels/screen_info.h"
#include "corvanta/engine/argument_reader.h"
#include "corvanta/engine/method_channel.h"

namespace corvanta {

namespace si = channels::screen_info;
using engine::ArgumentReader;
using engine::EncodableValue;

namespace {

// A plain function, not a coroutine: the call is built before any
// suspension (GCC 12 mishandles temporaries inside a co_await expression).
async::Future<EncodableValue> call(engine::MethodChannel& channel, std::string_view method) {
  return async::invokeMethod(channel, std::string(method));
}

}  // namespace

DisplayInfo ScreenInfoClient::parseDisplay(const EncodableValue& value) {
  ArgumentReader d(value);
  DisplayInfo info;
  info.id = d.OptionalString(si::kIdKey).value_or("");
  info.bounds = {d.RequiredDouble(si::kXKey), d.RequiredDouble(si::kYKey),
                 d.RequiredDouble(si::kWidthKey), d.RequiredDouble(si::kHeightKey)};
  if (d.Has(si::kVisibleWidthKey)) {
    info.visible = Rect{d.RequiredDouble(si::kVisibleXKey), d.RequiredDouble(si::kVisibleYKey),
                        d.RequiredDouble(si::kVisibleWidthKey),
                        d.RequiredDouble(si::kVisibleHeightKey)};
  }
  info.scaleFactor = d.OptionalDouble(si::kScaleFactorKey).value_or(1.0);
  return info;
}

ScreenInfoClient::ScreenInfoClient(engine::BinaryMessenger* messenger)
    : channel_(std::make_shared<engine::MethodChannel>(messenger, std::string(si::kChannel))) {}
ScreenInfoClient::~ScreenInfoClient() = default;

// Each operation keeps the channel in its frame: the client may go first.
async::Future<std::pair<double, double>> ScreenInfoClient::cursorScreenPoint() {
  auto channel = channel_;
  EncodableValue v = co_await call(*channel, si::kGetCursorScreenPoint);
  ArgumentReader point(v);
  co_return std::pair<double, double>{point.RequiredDouble(si::kXKey),
                                      point.RequiredDouble(si::kYKey)};
}

async::Future<DisplayInfo> ScreenInfoClient::primaryDisplay() {
  auto channel = channel_;
  EncodableValue v = co_await call(*channel, si::kGetPrimaryDisplay);
  co_return parseDisplay(v);
}

async::Future<std::vector<DisplayInfo>> ScreenInfoClient::allDisplays() {
  auto channel = channel_;
  EncodableValue v = co_await call(*channel, si::kGetAllDisplays);
  std::vector<DisplayInfo> out;
  if (auto* list = v.GetIf<engine::EncodableList>()) {
    for (const auto& d : *list) out.push_back(parseDisplay(d));
  }
  co_return out;
}

}  // namespace corvanta
