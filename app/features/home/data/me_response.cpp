/*
 * Turns the JSON of a profile answer into value objects, or throws. Members are read through small
 * typed readers that share one rule: absent or null counts as nothing, while a value of another
 * type raises MeResponseFormatError naming its key. A notice that lacks what it needs becomes
 * nullopt and leaves the answer intact, but a mistyped member read inside a notice fails the whole
 * MeResponse. The signatures join a notice's fields into one text.
 */
#include "app/features/home/data/me_response.h"

#include <cmath>
#include <limits>

namespace corvanta {

namespace {

using Json = nlohmann::json;

[[noreturn]] void wrongType(std::string_view key, std::string_view expected) {
  throw MeResponseFormatError("profile answer: \"" + std::string(key) + "\" is not " +
                              std::string(expected));
}

// A member that is absent or null reads as nothing; one of another type
// fails the whole answer.
const Json* member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  // Points into `object`, so the result holds only while that object lives and is not modified.
  return &*it;
}

std::optional<std::string> optionalText(const Json& object, std::string_view key) {
  const Json* v = member(object, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) wrongType(key, "a text");
  return v->get<std::string>();
}

// Absent, null and "" all come back as an empty string, so callers need a single empty() test for
// the three cases.
std::string text(const Json& object, std::string_view key) {
  return optionalText(object, key).value_or(std::string());
}

bool flag(const Json& object, std::string_view key) {
  const Json* v = member(object, key);
  if (!v) return false;
  if (!v->is_boolean()) wrongType(key, "a bool");
  return v->get<bool>();
}

// A number truncated towards zero; one that does not fit 64 bits is refused
// rather than wrapped into another build number.
std::optional<int64_t> build(const Json& object, std::string_view key) {
  const Json* v = member(object, key);
  if (!v) return std::nullopt;
  // The library's is_number_integer() is also true for unsigned numbers, so those are excluded
  // here and get their own range check below.
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<int64_t>();
  if (v->is_number_unsigned()) {
    auto u = v->get<uint64_t>();
    // 9223372036854775807 still passes; one more would turn negative in the cast.
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      wrongType(key, "a 64-bit integer");
    }
    return static_cast<int64_t>(u);
  }
  if (v->is_number_float()) {
    // 12.9 becomes 12 and -12.9 becomes -12. The range test below is negated so that NaN, which
    // fails both comparisons, is refused too.
    double d = std::trunc(v->get<double>());
    // 2^63 is exactly representable; everything below it and at or above
    // -2^63 converts without overflow.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) {
      wrongType(key, "a 64-bit integer");
    }
    return static_cast<int64_t>(d);
  }
  // Texts, bools, arrays and objects end here; wrongType is [[noreturn]], so no return has to
  // follow.
  wrongType(key, "a number");
}

std::string textOrNull(const std::optional<std::string>& v) { return v ? *v : "null"; }
std::string textOrNull(const std::optional<int64_t>& v) { return v ? std::to_string(*v) : "null"; }
const char* boolText(bool b) { return b ? "true" : "false"; }

}  // namespace

std::optional<AccessNotice> AccessNotice::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  std::string message = text(value, "message");
  if (message.empty()) return std::nullopt;
  std::string title = text(value, "title");
  std::string buttonLabel = text(value, "button_label");
  return AccessNotice(std::move(title), std::move(message), std::move(buttonLabel));
}

std::string AccessNotice::signature() const { return title_ + "|" + message_ + "|" + buttonLabel_; }

std::optional<AppUpdateNotice> AppUpdateNotice::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  Fields f;
  f.required = flag(value, "required");
  f.recommended = flag(value, "recommended");
  f.updateUrl = text(value, "update_url");
  f.message = text(value, "message");
  if (!(f.required || f.recommended) || f.updateUrl.empty() || f.message.empty()) {
    return std::nullopt;
  }
  f.latestVersion = optionalText(value, "latest_version");
  f.minSupportedBuild = build(value, "min_supported_build");
  f.recommendedBuild = build(value, "recommended_build");
  return AppUpdateNotice(std::move(f));
}

std::string AppUpdateNotice::signature() const {
  // The first operand must be a std::string, since boolText gives a plain pointer that + cannot
  // join to a literal. A recommended update may read "false|true|1.2.0|null|42|Text".
  return std::string(boolText(fields_.required)) + "|" + boolText(fields_.recommended) + "|" +
         textOrNull(fields_.latestVersion) + "|" + textOrNull(fields_.minSupportedBuild) + "|" +
         textOrNull(fields_.recommendedBuild) + "|" + fields_.message;
}

MeResponse MeResponse::fromJson(const Json& body) {
  if (!body.is_object()) throw MeResponseFormatError("profile answer is not a JSON object");
  // Read before the notices, so a missing identifier is reported even when a notice is malformed
  // as well.
  std::string deviceId = text(body, "device_id");
  if (deviceId.empty()) throw std::runtime_error(std::string(kMissingDeviceIdMessage));
  std::optional<AppUpdateNotice> appUpdate;
  // A value that is present but not an object, such as a text, yields nullopt here and not an
  // error.
  if (const Json* v = member(body, "app_update")) appUpdate = AppUpdateNotice::fromJson(*v);
  std::optional<AccessNotice> accessNotice;
  if (const Json* v = member(body, "access_notice")) accessNotice = AccessNotice::fromJson(*v);
  return MeResponse(std::move(deviceId), std::move(appUpdate), std::move(accessNotice));
}

MeResponse MeResponse::fromJsonText(std::string_view text) {
  // With exceptions off, bad input gives a discarded value, which must be tested first: fromJson
  // would report it as a non-object.
  Json body = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (body.is_discarded()) throw MeResponseFormatError("profile answer is not JSON");
  return fromJson(body);
}

}  // namespace corvanta
