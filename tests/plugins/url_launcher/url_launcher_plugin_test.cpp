/*
 * Checks which addresses the url_launcher channel passes on to the system and how it answers. Each
 * launch call travels through the harness to UrlLauncherChannel, which either refuses it with an
 * error code or hands the address to a fake backend. The fake records what it was given and
 * returns a preset answer, so a test can tell a refusal from a system that declined.
 */
#include <gtest/gtest.h>

#include "plugin_channel_harness.h"
#include "url_launcher_channel.h"

namespace corvanta {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;

// The system's handler, recording what reaches it.
class FakeUrlBackend final : public plugins::UrlBackend {
 public:
  bool Open(const std::string& url) override {
    opened.push_back(url);
    return answer;
  }
  std::vector<std::string> opened;
  bool answer = true;
};

class UrlLauncherPluginTest : public ::testing::Test {
 protected:
  MethodResponse call(EncodableValue args) { return harness_.Call("launch", std::move(args)); }

  plugins::testing::PluginChannelHarness harness_{"corvanta/url_launcher"};
  FakeUrlBackend backend_;
  // Holds on to the harness's messenger and the backend, so it must come after both.
  plugins::UrlLauncherChannel channel_{harness_.platform(), backend_};
};

TEST_F(UrlLauncherPluginTest, OpensOnlyWebAddresses) {
  // Accepted rows have an http or https scheme in either letter case and a host, with user, port,
  // IPv6 literal, query and fragment allowed. The refused https rows each break one thing: an
  // empty host, a space, a quote, a backslash, a bad percent escape, a port that is not a number
  // or a line break.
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
      {"https://user@example.org:8443/a/b?c=d&e#f", true},
      {"https://[::1]:8443/", true},
      {"https://exa mple.org/", false},
      {"https://example.org/\"onmouseover", false},
      {"https://example.org\\evil.org/", false},
      {"https://example.org/%zz", false},
      {"https://example.org:port/", false},
      {"https://example.org/\n", false},
  };
  for (const auto& c : cases) {
    // The cases share one backend, so the list is emptied to make the size checks below count this
    // call alone.
    backend_.opened.clear();
    MethodResponse r = call(EncodableMap{{"url", c.url}});
    if (c.opens) {
      EXPECT_EQ(r.kind, MethodResponse::Kind::kSuccess) << c.url;
      EXPECT_EQ(r.value, EncodableValue(true)) << c.url;
      EXPECT_EQ(backend_.opened.size(), 1u) << c.url;
    } else {
      EXPECT_EQ(r.kind, MethodResponse::Kind::kError) << c.url;
      EXPECT_EQ(r.code, "unsupported_url") << c.url;
      EXPECT_TRUE(backend_.opened.empty()) << c.url << " reached the system";
    }
  }
}

TEST_F(UrlLauncherPluginTest, ReportsWhatTheSystemSaidAndRejectsBadCalls) {
  // A false from the system is still a successful call, carrying the value false. Errors are kept
  // for calls the channel itself refuses.
  backend_.answer = false;
  MethodResponse r = call(EncodableMap{{"url", "https://example.org/"}});
  EXPECT_EQ(r.kind, MethodResponse::Kind::kSuccess);
  EXPECT_EQ(r.value, EncodableValue(false));

  // The three bad shapes are a missing "url", a "url" that is not a string and an argument that is
  // not a map.
  EXPECT_EQ(call(EncodableMap{}).code, "bad_args");
  EXPECT_EQ(call(EncodableMap{{"url", 42}}).code, "bad_args");
  EXPECT_EQ(call("https://example.org/").code, "bad_args");

  MethodResponse other = harness_.Call("canLaunch", EncodableMap{{"url", "https://x.org"}});
  EXPECT_EQ(other.kind, MethodResponse::Kind::kNotImplemented);
}

}  // namespace
}  // namespace corvanta
