/*
 * Pulls typed arguments out of a decoded value by string key. Each lookup goes through Find; the
 * required accessors then go through Required and throw ArgumentError on a missing, null or
 * mistyped entry, while the optional ones turn all three cases into an empty result. The reader
 * keeps a pointer into the value it was built from, so that value must outlive it.
 */
#include "corvanta/engine/argument_reader.h"

namespace corvanta::engine {
namespace {

// Accepts both integer widths but no doubles: a double 3.0 gives nothing, so RequiredInt rejects
// it as a wrong type.
std::optional<int64_t> AsInt(const EncodableValue& v) {
  if (const auto* i = v.GetIf<int32_t>()) return *i;
  if (const auto* l = v.GetIf<int64_t>()) return *l;
  return std::nullopt;
}

// Integers widen, so an int32 2 reads as 2.0. An int64 beyond 2^53 in magnitude may be rounded.
std::optional<double> AsDouble(const EncodableValue& v) {
  if (const auto* d = v.GetIf<double>()) return *d;
  if (auto i = AsInt(v)) return static_cast<double>(*i);
  return std::nullopt;
}

std::string Quoted(std::string_view key) { return "argument \"" + std::string(key) + "\""; }

[[noreturn]] void WrongType(std::string_view key, const char* type) {
  throw ArgumentError(std::string(key), Quoted(key) + " must be " + type);
}

}  // namespace

ArgumentError::ArgumentError(std::string key, const std::string& what)
    : std::invalid_argument(what), key_(std::move(key)) {}

// A value that is not a map leaves map_ null; every key then looks absent instead of failing here.
ArgumentReader::ArgumentReader(const EncodableValue& value) : map_(value.GetIf<EncodableMap>()) {}

const EncodableValue* ArgumentReader::Find(std::string_view key) const {
  return map_ ? FindKey(*map_, std::string(key)) : nullptr;
}

const EncodableValue& ArgumentReader::Required(std::string_view key) const {
  const EncodableValue* v = Find(key);
  if (!v || v->IsNull()) throw ArgumentError(std::string(key), Quoted(key) + " is missing");
  return *v;
}

std::string ArgumentReader::RequiredString(std::string_view key) const {
  const auto* s = Required(key).GetIf<std::string>();
  if (!s) WrongType(key, "a string");
  return *s;
}

bool ArgumentReader::RequiredBool(std::string_view key) const {
  const auto* b = Required(key).GetIf<bool>();
  if (!b) WrongType(key, "a bool");
  return *b;
}

int64_t ArgumentReader::RequiredInt(std::string_view key) const {
  auto i = AsInt(Required(key));
  if (!i) WrongType(key, "an integer");
  return *i;
}

double ArgumentReader::RequiredDouble(std::string_view key) const {
  auto d = AsDouble(Required(key));
  if (!d) WrongType(key, "a number");
  return *d;
}

// Returns a reference into the source map, not a copy, so it lasts only as long as that entry
// does.
const EncodableMap& ArgumentReader::RequiredMap(std::string_view key) const {
  const auto* m = Required(key).GetIf<EncodableMap>();
  if (!m) WrongType(key, "a map");
  return *m;
}

std::optional<std::string> ArgumentReader::OptionalString(std::string_view key) const {
  const EncodableValue* v = Find(key);
  const auto* s = v ? v->GetIf<std::string>() : nullptr;
  return s ? std::optional<std::string>(*s) : std::nullopt;
}

std::optional<bool> ArgumentReader::OptionalBool(std::string_view key) const {
  const EncodableValue* v = Find(key);
  const auto* b = v ? v->GetIf<bool>() : nullptr;
  return b ? std::optional<bool>(*b) : std::nullopt;
}

std::optional<int64_t> ArgumentReader::OptionalInt(std::string_view key) const {
  const EncodableValue* v = Find(key);
  return v ? AsInt(*v) : std::nullopt;
}

std::optional<double> ArgumentReader::OptionalDouble(std::string_view key) const {
  const EncodableValue* v = Find(key);
  return v ? AsDouble(*v) : std::nullopt;
}

const EncodableMap* ArgumentReader::OptionalMap(std::string_view key) const {
  const EncodableValue* v = Find(key);
  return v ? v->GetIf<EncodableMap>() : nullptr;
}

}  // namespace corvanta::engine
