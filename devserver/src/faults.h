#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "exchange.h"

namespace corvanta::devserver {

enum class FaultKind {
  kStatus,            // any status with any body and content type
  kError,             // a backend error code with its usual status and body
  kDelay,             // the normal answer, late
  kClose,             // the connection is closed without an answer
  kTruncatedJson,     // the normal JSON answer cut in half, framed correctly
  kMalformedJson,     // a JSON content type over text that is not JSON
  kCutBody,           // the length promises the whole body; half arrives, then the connection ends
  kWrongContentType,  // the normal answer labelled as something other than JSON
  kEmptyBody,         // a status with no body at all
  kTlsStall,          // the TLS handshake of the next connection never completes
};

// One queued fault. It hits the next `remaining` requests whose path (and
// method, when given) match; a TLS stall counts connections instead, since
// the path is not known before the handshake.
struct Fault {
  std::int64_t id = 0;
  FaultKind kind = FaultKind::kStatus;
  std::string method;  // empty: any method
  std::string path;
  int remaining = 1;
  int status = 0;  // 0: the kind's default
  std::optional<std::string> body;
  std::string content_type;
  std::string code;
  std::string message;
  std::chrono::milliseconds delay{0};  // waited before any kind
};

// The fault described by a control request body, or the reason it is invalid.
std::variant<Fault, std::string> ParseFault(const Json& body);
Json FaultToJson(const Fault& fault);

// Rewrites the normal answer for an answer-level fault. Not for kClose,
// kCutBody and kTlsStall, which act on the connection.
ApiReply ApplyFault(const Fault& fault, ApiReply normal);

class FaultQueue {
 public:
  std::int64_t Add(Fault fault);
  // Uses up one hit of the first fault queued for this request.
  std::optional<Fault> Take(const std::string& method, const std::string& path);
  bool TakeTlsStall();
  Json Pending() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::deque<Fault> faults_;
  std::int64_t next_id_ = 1;
};

}  // namespace corvanta::devserver
