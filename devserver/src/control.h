#pragma once

#include <deque>
#include <mutex>

#include "clock.h"
#include "exchange.h"
#include "faults.h"
#include "model.h"

namespace corvanta::devserver {

// How the journal keeps an Authorization header: the scheme as sent, then the
// SHA-256 of the credentials ("Bearer sha256:<hex>"; a value without a scheme
// is hashed whole), so a test can tell which token came while the journal
// never holds a usable one.
std::string JournalAuthorization(std::string_view value);

// The requests the API received, newest last, so tests can check what a
// client sent. Bounded: the oldest entries fall off. Kept in memory only and
// read through the loopback-only control interface; bodies stay here and
// never reach stderr or the snapshot.
class RequestJournal {
 public:
  static constexpr std::size_t kLimit = 2000;
  void Record(Json entry);
  Json All() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::deque<Json> entries_;
};

// The control interface for tests and demos: faults, notices, access, blocked
// devices, the clock, limits, and read-back of the received requests. It has
// no authentication, so it only ever listens on loopback.
class Control {
 public:
  Control(Model& model, Clock& clock, FaultQueue& faults, RequestJournal& journal);

  ApiReply Handle(const ApiRequest& request);

 private:
  ApiReply SetSettings(const Json& body, std::initializer_list<const char*> keys);
  ApiReply Block(const Json& body);
  ApiReply MoveClock(const Json& body);
  ApiReply SetLimits(const Json& body);
  Json State();

  Model& model_;
  Clock& clock_;
  FaultQueue& faults_;
  RequestJournal& journal_;
};

}  // namespace corvanta::devserver
