/*
 * Checks the screen_info channel from the app's side: a call goes through the harness's codec to
 * ScreenInfoChannel, which asks a fake backend and sends back encoded maps and lists. Tests fill
 * the fake's display list before calling, and its cursor position is fixed.
 */
#include "screen_info_channel.h"

#include <gtest/gtest.h>

#include "plugin_channel_harness.h"

namespace corvanta::plugins {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;

class FakeScreenBackend final : public ScreenBackend {
 public:
  std::vector<DisplayDescription> displays;
  ScreenPoint CursorPosition() const override { return {2000, 300.5}; }
  // The first display in the list counts as the primary one. An empty list gives nullopt, which
  // the channel answers with the error "no_display".
  std::optional<DisplayDescription> PrimaryDisplay() const override {
    if (displays.empty()) return std::nullopt;
    return displays.front();
  }
  std::vector<DisplayDescription> AllDisplays() const override { return displays; }
};

class ScreenInfoChannelTest : public ::testing::Test {
 protected:
  MethodResponse Call(const std::string& method) { return harness_.Call(method); }

  testing::PluginChannelHarness harness_{"corvanta/screen_info"};
  FakeScreenBackend backend_;
  // Declared last because it is built from the harness and the backend; it is also destroyed
  // first, while both still exist.
  ScreenInfoChannel channel_{harness_.platform(), backend_};
};

TEST_F(ScreenInfoChannelTest, DisplaysTravelWithEveryMember) {
  backend_.displays = {
      {"DP-1", "Dell", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0},
      {"HDMI-1", "HDMI-1", {1920, 0, 2560, 1440}, {1920, 25, 2560, 1415}, 2.0},
  };
  // Written out by hand to pin the key names and the double type. The y of 0 against a visibleY of
  // 25, and 1440 against 1415, would show the full and visible areas being mixed up.
  const EncodableValue second = EncodableMap{
      {"id", "HDMI-1"},         {"name", "HDMI-1"},        {"x", 1920.0},        {"y", 0.0},
      {"width", 2560.0},        {"height", 1440.0},        {"visibleX", 1920.0}, {"visibleY", 25.0},
      {"visibleWidth", 2560.0}, {"visibleHeight", 1415.0}, {"scaleFactor", 2.0}};
  MethodResponse all = Call("getAllDisplays");
  ASSERT_EQ(all.kind, MethodResponse::Kind::kSuccess);
  ASSERT_EQ(all.value.Get<EncodableList>().size(), 2u);
  EXPECT_EQ(all.value.Get<EncodableList>()[1], second);
  // The expected value comes from the channel's own Encode, so this checks which display is
  // picked, not how it is encoded.
  EXPECT_EQ(Call("getPrimaryDisplay").value,
            EncodableValue(ScreenInfoChannel::Encode(backend_.displays[0])));
  EXPECT_EQ(Call("getCursorScreenPoint").value,
            EncodableValue(EncodableMap{{"x", 2000.0}, {"y", 300.5}}));
}

TEST_F(ScreenInfoChannelTest, NoDisplayAndUnknownMethods) {
  EXPECT_EQ(Call("getPrimaryDisplay").code, "no_display");
  // Having no displays is an error for the primary one but an ordinary empty list here.
  EXPECT_EQ(Call("getAllDisplays").value, EncodableValue(EncodableList{}));
  EXPECT_EQ(Call("getDisplayAt").kind, MethodResponse::Kind::kNotImplemented);
}

}  // namespace
}  // namespace corvanta::plugins
