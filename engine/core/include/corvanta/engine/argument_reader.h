#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "corvanta/engine/encodable_value.h"

namespace corvanta::engine {

// A member of an argument map that is missing or of the wrong type. what()
// names the key, e.g. `argument "width" is missing`.
class ArgumentError : public std::invalid_argument {
 public:
  ArgumentError(std::string key, const std::string& what);
  const std::string& key() const { return key_; }

 private:
  std::string key_;
};

// Typed reads of a map of EncodableValue with string keys: a call's
// arguments, a reply, or a map nested in either. A value that is not a map
// reads as an empty map.
//
// Required reads throw ArgumentError when the member is missing, null or of
// another type. Optional reads give nothing in all three cases, so a caller
// that tolerates a malformed member falls back to its default. Int takes
// either integer width; Double also takes an integer.
//
// The reader only points into the value, which must outlive it and anything
// it hands out.
class ArgumentReader {
 public:
  explicit ArgumentReader(const EncodableValue& value);
  explicit ArgumentReader(const EncodableMap& map) : map_(&map) {}
  // A temporary would be gone before the first read.
  explicit ArgumentReader(EncodableValue&&) = delete;
  explicit ArgumentReader(EncodableMap&&) = delete;

  bool is_map() const { return map_ != nullptr; }
  // The member as it is; null when absent.
  const EncodableValue* Find(std::string_view key) const;
  bool Has(std::string_view key) const { return Find(key) != nullptr; }

  std::string RequiredString(std::string_view key) const;
  bool RequiredBool(std::string_view key) const;
  int64_t RequiredInt(std::string_view key) const;
  double RequiredDouble(std::string_view key) const;
  const EncodableMap& RequiredMap(std::string_view key) const;

  std::optional<std::string> OptionalString(std::string_view key) const;
  std::optional<bool> OptionalBool(std::string_view key) const;
  std::optional<int64_t> OptionalInt(std::string_view key) const;
  std::optional<double> OptionalDouble(std::string_view key) const;
  const EncodableMap* OptionalMap(std::string_view key) const;

 private:
  // The member, or ArgumentError when it is missing or null.
  const EncodableValue& Required(std::string_view key) const;

  const EncodableMap* map_ = nullptr;
};

}  // namespace corvanta::engine
