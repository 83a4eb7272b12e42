/*
 * Holds the scripted faults a test can queue, and turns a normal answer into the faulty one.
 * ParseFault checks a control request body and yields either a Fault or an error text.
 * FaultQueue::Add gives it an id and puts it at the back of the queue. Take or TakeTlsStall then
 * uses up one hit, and ApplyFault rewrites the answer for the kinds that change the answer itself.
 * The queue's methods share one mutex, while parsing and rewriting are plain functions with no
 * shared state.
 */
#include "faults.h"

#include <array>
#include <cctype>
#include <utility>

namespace corvanta::devserver {
namespace {

// One table serves both directions: ParseFault looks up names, KindName looks up kinds. A kind
// without a row cannot be queued by name and prints as "?". The size must match the number of
// rows, because a spare entry would hold an empty name paired with the zero value kStatus.
constexpr std::array<std::pair<std::string_view, FaultKind>, 10> kKinds = {{
    {"status", FaultKind::kStatus},
    {"error", FaultKind::kError},
    {"delay", FaultKind::kDelay},
    {"close", FaultKind::kClose},
    {"truncated_json", FaultKind::kTruncatedJson},
    {"malformed_json", FaultKind::kMalformedJson},
    {"cut_body", FaultKind::kCutBody},
    {"wrong_content_type", FaultKind::kWrongContentType},
    {"empty_body", FaultKind::kEmptyBody},
    {"tls_stall", FaultKind::kTlsStall},
}};

std::string_view KindName(FaultKind kind) {
  for (const auto& [name, k] : kKinds) {
    if (k == kind) return name;
  }
  return "?";
}

// Reads an optional string member; false when present with another type.
bool OptionalString(const Json& body, const char* key, std::string& out) {
  // An explicit null counts as absent, so out keeps the value it had on entry.
  if (!body.contains(key) || body[key].is_null()) return true;
  if (!body[key].is_string()) return false;
  out = body[key].get<std::string>();
  return true;
}

}  // namespace

std::variant<Fault, std::string> ParseFault(const Json& body) {
  if (!body.is_object()) return std::string("the fault must be a JSON object");
  // Members missing from the body keep the struct's defaults, such as one hit and no delay.
  Fault fault;
  if (!body.contains("kind") || !body["kind"].is_string())
    return std::string("\"kind\" is required");
  const auto kind_name = body["kind"].get<std::string>();
  bool known = false;
  for (const auto& [name, kind] : kKinds) {
    if (name == kind_name) {
      fault.kind = kind;
      known = true;
    }
  }
  if (!known) return "unknown kind \"" + kind_name + "\"";

  if (!OptionalString(body, "path", fault.path) || !OptionalString(body, "method", fault.method) ||
      !OptionalString(body, "content_type", fault.content_type) ||
      !OptionalString(body, "code", fault.code) ||
      !OptionalString(body, "message", fault.message)) {
    return std::string(
        "\"path\", \"method\", \"content_type\", \"code\" and \"message\" are texts");
  }
  // Take compares the whole path for equality, so a path without the leading slash would wait in
  // the queue without matching a request path. A TLS stall is taken without looking at a path and
  // may leave it empty.
  if (fault.kind != FaultKind::kTlsStall && (fault.path.empty() || fault.path[0] != '/')) {
    return std::string("\"path\" must be an absolute request path");
  }
  // Take compares methods exactly, so "get" is stored as "GET". The cast to unsigned char is
  // needed because toupper is undefined for negative char values.
  for (char& c : fault.method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  if (body.contains("count")) {
    // Unlike the text members, a null here is an error, since null is not an integer.
    if (!body["count"].is_number_integer() || body["count"].get<int>() < 1) {
      return std::string("\"count\" must be a positive integer");
    }
    fault.remaining = body["count"].get<int>();
  }
  if (body.contains("status")) {
    if (!body["status"].is_number_integer()) return std::string("\"status\" must be an integer");
    fault.status = body["status"].get<int>();
    // An explicit 0 is rejected too, which leaves 0 free to mean "not given" in the checks below
    // and in ApplyFault.
    if (fault.status < 100 || fault.status > 599) return std::string("\"status\" out of range");
  }
  if (body.contains("delay_ms")) {
    if (!body["delay_ms"].is_number_integer() || body["delay_ms"].get<long long>() < 0) {
      return std::string("\"delay_ms\" must be a non-negative integer");
    }
    fault.delay = std::chrono::milliseconds(body["delay_ms"].get<long long>());
  }
  if (body.contains("body") && !body["body"].is_null()) {
    // A JSON value is sent as JSON; a text is sent as it is.
    fault.body = body["body"].is_string() ? body["body"].get<std::string>() : body["body"].dump();
    // The object {"a":1} gets the JSON type unless the request named another. A text leaves the
    // type empty, so ApplyFault picks its own default.
    if (fault.content_type.empty() && !body["body"].is_string()) {
      fault.content_type = "application/json";
    }
  }
  if (fault.kind == FaultKind::kError) {
    if (fault.code.empty()) return std::string("an \"error\" fault needs \"code\"");
  }
  if (fault.kind == FaultKind::kStatus && fault.status == 0) {
    return std::string("a \"status\" fault needs \"status\"");
  }
  return fault;
}

// Members still at their empty or zero default are left out. The replacement body, its content
// type and the message are not listed even when set.
Json FaultToJson(const Fault& f) {
  Json out = {{"id", f.id}, {"kind", KindName(f.kind)}, {"remaining", f.remaining}};
  if (!f.path.empty()) out["path"] = f.path;
  if (!f.method.empty()) out["method"] = f.method;
  if (f.status) out["status"] = f.status;
  if (!f.code.empty()) out["code"] = f.code;
  if (f.delay.count()) out["delay_ms"] = f.delay.count();
  return out;
}

// Takes the normal answer by value, so it can be edited in place and returned. The fault's delay
// is not waited here.
ApiReply ApplyFault(const Fault& fault, ApiReply normal) {
  switch (fault.kind) {
    case FaultKind::kStatus: {
      ApiReply reply{fault.status, fault.body.value_or(""),
                     fault.content_type.empty() ? "application/json" : fault.content_type};
      return reply;
    }
    case FaultKind::kError: {
      ApiReply reply = ErrorReply(fault.code, fault.message);
      // ErrorReply supplies the status for the code, and a status given with the fault overrides
      // it.
      if (fault.status) reply.status = fault.status;
      return reply;
    }
    case FaultKind::kTruncatedJson:
      // Integer division rounds down: 21 bytes become 10, and an empty body stays empty.
      normal.body.resize(normal.body.size() / 2);
      if (fault.status) normal.status = fault.status;
      return normal;
    case FaultKind::kMalformedJson:
      // The normal answer is dropped entirely. The default text opens an object and closes it with
      // a square bracket, so a JSON parser must fail on it.
      return {fault.status ? fault.status : 200, fault.body.value_or("{\"token\": \"abc\", ]"),
              "application/json"};
    case FaultKind::kWrongContentType:
      normal.content_type = fault.content_type.empty() ? "text/html" : fault.content_type;
      if (fault.status) normal.status = fault.status;
      return normal;
    case FaultKind::kEmptyBody:
      return {fault.status ? fault.status : 200, "", ""};
    // These kinds leave the answer as it is. Naming them instead of using a default label lets the
    // compiler warn when a new kind is not handled.
    case FaultKind::kDelay:
    case FaultKind::kClose:
    case FaultKind::kCutBody:
    case FaultKind::kTlsStall:
      break;
  }
  return normal;
}

std::int64_t FaultQueue::Add(Fault fault) {
  std::lock_guard lock(mutex_);
  // The id is assigned under the lock, so it is unique within this queue. Clear does not rewind
  // the counter, so ids are not reused afterwards.
  fault.id = next_id_++;
  faults_.push_back(std::move(fault));
  return faults_.back().id;
}

// Searches from the oldest fault, so two faults for the same request are used in the order they
// were added. An empty method in the fault matches any request method.
std::optional<Fault> FaultQueue::Take(const std::string& method, const std::string& path) {
  std::lock_guard lock(mutex_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->kind == FaultKind::kTlsStall || it->path != path) continue;
    if (!it->method.empty() && it->method != method) continue;
    // The copy is made before the count drops, because the erase below may destroy the element.
    // With count 2, the first call returns remaining 2 and leaves 1 queued; the second returns 1
    // and removes the fault.
    Fault hit = *it;
    if (--it->remaining == 0) faults_.erase(it);
    return hit;
  }
  return std::nullopt;
}

bool FaultQueue::TakeTlsStall() {
  std::lock_guard lock(mutex_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->kind != FaultKind::kTlsStall) continue;
    // Erasing invalidates the iterator, so the function must return straight after it.
    if (--it->remaining == 0) faults_.erase(it);
    return true;
  }
  return false;
}

Json FaultQueue::Pending() const {
  // The lock is held for the whole listing, so the result shows the queue at one moment.
  std::lock_guard lock(mutex_);
  Json out = Json::array();
  for (const auto& f : faults_) out.push_back(FaultToJson(f));
  return out;
}

void FaultQueue::Clear() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

}  // namespace corvanta::devserver
