#include <gtest/gtest.h>

#include "corvanta/engine/binary_messenger.h"
#include "corvanta/engine/method_channel.h"
#include "corvanta/engine/plugin_registrar.h"
#include "corvanta/engine/task_runner.h"
#include "corvanta/plugins/url_launcher.h"

namespace corvanta {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;

class UrlLauncherPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plugins::RegisterUrlLauncherPluginWithOpener(&registrar_, [this](const std::string& url) {
      opened_.push_back(url);
      return answer_;
    });
  }
  MethodResponse call(EncodableValue args) {
    MethodResponse response;
    app_.InvokeMethod("launch", std::move(args),
                      [&](MethodResponse r) { response = std::move(r); });
    runner_.RunUntilIdle();
    return response;
  }

  engine::ManualTaskRunner runner_;
  engine::MessengerPipe pipe_{&runner_};
  engine::PluginRegistrar registrar_{"url_launcher", &pipe_.platform(), &runner_};
  engine::MethodChannel app_{&pipe_.application(), "corvanta/url_launcher"};
  std::vector<std::string> opened_;
  bool answer_ = true;
};

TEST_F(UrlLauncherPluginTest, OpensOnlyWebAddresses) {
  struct Case {
    std::string url;
    bool opens;
  } cases[] = {
      {"https://localhost:8443/privacy", true},
      {"http://t.me/corvanta_bot?start=abc", true},
      {"HTTPS://Example.org/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:someone@example.org", false},
      {"tg://resolve?domain=x", false},
      {"https://", false},
      {"https:///path-only", false},
      {"not a url", false},
      {"", false},
      {"//example.org/relative", false},
  };
  for (const auto& c : cases) {
    opened_.clear();
    MethodResponse r = call(EncodableMap{{"url", c.url}});
    if (c.opens) {
      EXPECT_EQ(r.kind, MethodResponse::Kind::kSuccess) << c.url;
      EXPECT_EQ(r.value, EncodableValue(true)) << c.url;
      EXPECT_EQ(opened_.size(), 1u) << c.url;
    } else {
      EXPECT_EQ(r.kind, MethodResponse::Kind::kError) << c.url;
      EXPECT_EQ(r.code, "unsupported_url") << c.url;
      EXPECT_TRUE(opened_.empty()) << c.url << " reached the system";
    }
  }
}

TEST_F(UrlLauncherPluginTest, ReportsWhatTheSystemSaidAndRejectsBadCalls) {
  answer_ = false;
  MethodResponse r = call(EncodableMap{{"url", "https://example.org/"}});
  EXPECT_EQ(r.kind, MethodResponse::Kind::kSuccess);
  EXPECT_EQ(r.value, EncodableValue(false));

  EXPECT_EQ(call(EncodableMap{}).code, "bad_args");
  EXPECT_EQ(call(EncodableMap{{"url", 42}}).code, "bad_args");
  EXPECT_EQ(call("https://example.org/").code, "bad_args");

  MethodResponse other;
  app_.InvokeMethod("canLaunch", EncodableMap{{"url", "https://x.org"}},
                    [&](MethodResponse r) { other = std::move(r); });
  runner_.RunUntilIdle();
  EXPECT_EQ(other.kind, MethodResponse::Kind::kNotImplemented);
}

}  // namespace
}  // namespace corvanta
