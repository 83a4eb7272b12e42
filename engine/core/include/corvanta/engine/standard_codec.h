#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvanta/engine/encodable_value.h"

namespace corvanta::engine {

// A decode outcome: a value, or the reason the bytes were rejected.
template <typename T>
struct Decoded {
  std::optional<T> value;
  std::string error;

  explicit operator bool() const { return value.has_value(); }
};

// The standard message codec: a type byte, then the payload. Sizes are one
// byte below 254, 254 + uint16 up to 65535, else 255 + uint32; numbers are
// little-endian; doubles and typed-array payloads are aligned to their element
// size relative to the start of the message.
class StandardMessageCodec {
 public:
  static std::vector<uint8_t> Encode(const EncodableValue& value);
  static void EncodeTo(const EncodableValue& value, std::vector<uint8_t>& out);

  // Rejects truncated data, unknown type bytes, sizes past the end, nesting
  // deeper than kMaxDepth and trailing bytes. Never reads out of bounds.
  static Decoded<EncodableValue> Decode(const uint8_t* data, size_t size);
  static Decoded<EncodableValue> Decode(const std::vector<uint8_t>& bytes) {
    return Decode(bytes.data(), bytes.size());
  }

  static constexpr int kMaxDepth = 64;
};

struct MethodCall {
  std::string method;
  EncodableValue arguments;
};

// What came back for a method call. An empty reply means the other side has
// no handler for the channel or the method ("not implemented").
struct MethodResponse {
  enum class Kind { kSuccess, kError, kNotImplemented };
  Kind kind = Kind::kNotImplemented;
  EncodableValue value;    // success
  std::string code;        // error
  std::string message;     // error; empty when the other side sent none
  EncodableValue details;  // error

  static MethodResponse Success(EncodableValue v) {
    return {Kind::kSuccess, std::move(v), {}, {}, {}};
  }
  static MethodResponse Error(std::string c, std::string m = {}, EncodableValue d = {}) {
    return {Kind::kError, {}, std::move(c), std::move(m), std::move(d)};
  }
  static MethodResponse NotImplemented() { return {}; }
};

// The standard method codec: a call is the method name (a string) followed by
// the arguments; a reply is 0 + value (success) or 1 + code + message +
// details (error).
class StandardMethodCodec {
 public:
  static std::vector<uint8_t> EncodeMethodCall(const MethodCall& call);
  static Decoded<MethodCall> DecodeMethodCall(const uint8_t* data, size_t size);

  static std::vector<uint8_t> EncodeSuccessEnvelope(const EncodableValue& value);
  static std::vector<uint8_t> EncodeErrorEnvelope(const std::string& code,
                                                  const std::string& message,
                                                  const EncodableValue& details);
  // An empty buffer decodes to "not implemented"; malformed bytes fail.
  static Decoded<MethodResponse> DecodeEnvelope(const uint8_t* data, size_t size);
};

}  // namespace corvanta::engine
