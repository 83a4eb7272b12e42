/*
 * Feeds profile answers as JSON text to MeResponse::fromJsonText and checks what is kept, ignored
 * or rejected. A helper flattens each result into one line, either the device id with both notice
 * signatures or a short name for the failure, so that a table can pair each body with its expected
 * outcome. A second test covers the update address, which takes part in equality but not in the
 * signature.
 */
#include "app/features/home/data/me_response.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

// The outcome of one answer in one line: the id and both signatures, or
// which failure it raised.
std::string outcome(const char* body) {
  try {
    MeResponse me = MeResponse::fromJsonText(body);
    // Generic because the two notice types differ; an absent notice reads as "none".
    auto sig = [](const auto& notice) { return notice ? notice->signature() : "none"; };
    return me.deviceId() + "; update " + sig(me.appUpdate()) + "; access " + sig(me.accessNotice());
  } catch (const MeResponseFormatError&) {
    // The truncated body in the table also has to end here, so the parser's own exception, which
    // is not a std::runtime_error in nlohmann's library, must be translated by fromJsonText.
    return "format";
  } catch (const std::runtime_error& e) {
    // The "other: " prefix matches no expected value, so an unforeseen error fails its row and
    // shows its text.
    return e.what() == kMissingDeviceIdMessage ? "#1008" : std::string("other: ") + e.what();
  }
}

TEST(MeResponseTest, ReadsValidatesAndSignsTheProfileAnswer) {
  // Long bodies are split into adjacent raw strings, which the compiler joins. Build numbers lose
  // their fraction toward zero: 67.9 gives 67 and -3.7 gives -3. The largest signed 64-bit value,
  // 9223372036854775807, must come through exactly, which a detour through double would break by
  // rounding it up to 2^63. That value, written as 9223372036854775808.0, is the first one too
  // large, and 18446744073709551615 would turn into -1 if it wrapped.
  const std::pair<const char*, const char*> cases[] = {
      // device_id
      {R"({"device_id":"D"})", "D; update none; access none"},
      {R"({})", "#1008"},
      {R"({"device_id":null})", "#1008"},
      {R"({"device_id":""})", "#1008"},
      {R"({"device_id":42})", "format"},
      {R"({"device_id":["D"]})", "format"},
      {R"(["D"])", "format"},
      {R"("D")", "format"},
      {R"({"device_id":"D")", "format"},
      // device_id is read before the notices.
      {R"({"access_notice":{"message":"m","title":1}})", "#1008"},
      // access_notice: message first, the others only with a message
      {R"({"device_id":"D","access_notice":{"message":"M","title":"T","button_label":"B"}})",
       "D; update none; access T|M|B"},
      {R"({"device_id":"D","access_notice":{"message":"M","title":"T","button_label":"C"}})",
       "D; update none; access T|M|C"},
      {R"({"device_id":"D","access_notice":{"message":"M","title":null}})",
       "D; update none; access |M|"},
      {R"({"device_id":"D","access_notice":{"message":"","title":"T"}})",
       "D; update none; access none"},
      {R"({"device_id":"D","access_notice":{"title":"T"}})", "D; update none; access none"},
      {R"({"device_id":"D","access_notice":"M"})", "D; update none; access none"},
      {R"({"device_id":"D","access_notice":null})", "D; update none; access none"},
      {R"({"device_id":"D","access_notice":{"message":"","title":5,"button_label":[]}})",
       "D; update none; access none"},
      {R"({"device_id":"D","access_notice":{"message":"M","title":5}})", "format"},
      {R"({"device_id":"D","access_notice":{"message":"M","button_label":true}})", "format"},
      {R"({"device_id":"D","access_notice":{"message":7}})", "format"},
      // app_update: the four deciding members always, the rest only when it qualifies
      {R"({"device_id":"D","app_update":{"required":true,"update_url":"u","message":"m"}})",
       "D; update true|false|null|null|null|m; access none"},
      {R"({"device_id":"D","app_update":{"required":null,"recommended":true,"update_url":"u",)"
       R"("message":"m","latest_version":"1.8.0","min_supported_build":67.9,)"
       R"("recommended_build":-3.7}})",
       "D; update false|true|1.8.0|67|-3|m; access none"},
      {R"({"device_id":"D","app_update":{"recommended":true,"update_url":"u","message":"m",)"
       R"("min_supported_build":9223372036854775807,"recommended_build":70}})",
       "D; update false|true|null|9223372036854775807|70|m; access none"},
      {R"({"device_id":"D","app_update":{"recommended":true,"update_url":"","message":"m"}})",
       "D; update none; access none"},
      {R"({"device_id":"D","app_update":{"recommended":true,"update_url":"u","message":""}})",
       "D; update none; access none"},
      {R"({"device_id":"D","app_update":{"required":false,"recommended":false,)"
       R"("update_url":"u","message":"m"}})",
       "D; update none; access none"},
      {R"({"device_id":"D","app_update":[true]})", "D; update none; access none"},
      {R"({"device_id":"D","app_update":{"update_url":"u","message":"m","latest_version":1}})",
       "D; update none; access none"},
      {R"({"device_id":"D","app_update":{"required":"yes","update_url":"u","message":"m"}})",
       "format"},
      {R"({"device_id":"D","app_update":{"required":true,"update_url":1,"message":"m"}})",
       "format"},
      {R"({"device_id":"D","app_update":{"required":true,"update_url":"u","message":"m",)"
       R"("latest_version":180}})",
       "format"},
      {R"({"device_id":"D","app_update":{"required":true,"update_url":"u","message":"m",)"
       R"("min_supported_build":"67"}})",
       "format"},
      // Builds that do not fit 64 bits are refused, never wrapped.
      {R"({"device_id":"D","app_update":{"required":true,"update_url":"u","message":"m",)"
       R"("recommended_build":1e300}})",
       "format"},
      {R"({"device_id":"D","app_update":{"required":true,"update_url":"u","message":"m",)"
       R"("recommended_build":18446744073709551615}})",
       "format"},
      {R"({"device_id":"D","app_update":{"required":true,"update_url":"u","message":"m",)"
       R"("recommended_build":9223372036854775808.0}})",
       "format"},
  };
  // A non-fatal check, so one run reports every row that differs, each with its body.
  for (const auto& [body, expected] : cases) EXPECT_EQ(outcome(body), expected) << body;
}

// The home screen shows a notice once per signature, so a changed address alone does not bring
// back an optional update that was already closed.
TEST(MeResponseTest, TheUpdateAddressIsKeptButNotSigned) {
  auto notice = [](const char* url) {
    // fromJson yields an optional that is dereferenced unchecked. The fixed text has recommended
    // set and a message, so the notice exists as long as url is not empty; an empty url would
    // leave nothing to dereference. The url is pasted in unescaped and must not contain quotes or
    // backslashes.
    return *AppUpdateNotice::fromJson(nlohmann::json::parse(
        std::string(R"({"recommended":true,"message":"m","update_url":")") + url + "\"}"));
  };
  EXPECT_EQ(notice("https://a").updateUrl(), "https://a");
  EXPECT_EQ(notice("https://a").signature(), notice("https://b").signature());
  // Equality still tells the two apart, so comparing notices and comparing signatures are not
  // interchangeable.
  EXPECT_FALSE(notice("https://a") == notice("https://b"));
}

}  // namespace
}  // namespace corvanta
