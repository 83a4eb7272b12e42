#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace corvanta::engine {

class EncodableValue;
using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

namespace internal {
using EncodableValueVariant =
    std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, std::vector<uint8_t>,
                 std::vector<int32_t>, std::vector<int64_t>, std::vector<double>, EncodableList,
                 EncodableMap>;
}  // namespace internal

// The one value type that crosses a channel. Alternatives, in index order:
// null, bool, int32, int64, double, string, byte/int32/int64/double lists,
// list, map. Ordering (for map keys) is first by alternative, then by value.
//
// The variant is held, not inherited: inheriting makes std::variant's
// three-way comparison recurse through the list and map alternatives.
class EncodableValue {
 public:
  using Variant = internal::EncodableValueVariant;

  EncodableValue() = default;
  EncodableValue(std::nullptr_t) {}
  EncodableValue(bool v) : v_(v) {}
  EncodableValue(int32_t v) : v_(v) {}
  EncodableValue(int64_t v) : v_(v) {}
  EncodableValue(double v) : v_(v) {}
  EncodableValue(std::string v) : v_(std::move(v)) {}
  // Without this, a string literal would pick the bool alternative.
  EncodableValue(const char* v) : v_(std::string(v)) {}
  EncodableValue(std::vector<uint8_t> v) : v_(std::move(v)) {}
  EncodableValue(std::vector<int32_t> v) : v_(std::move(v)) {}
  EncodableValue(std::vector<int64_t> v) : v_(std::move(v)) {}
  EncodableValue(std::vector<double> v) : v_(std::move(v)) {}
  EncodableValue(EncodableList v) : v_(std::move(v)) {}
  EncodableValue(EncodableMap v) : v_(std::move(v)) {}

  bool IsNull() const { return v_.index() == 0; }
  size_t index() const { return v_.index(); }

  template <typename T>
  bool Is() const {
    return std::holds_alternative<T>(v_);
  }
  template <typename T>
  const T* GetIf() const {
    return std::get_if<T>(&v_);
  }
  template <typename T>
  T* GetIf() {
    return std::get_if<T>(&v_);
  }
  // Throws std::bad_variant_access when the value holds another type.
  template <typename T>
  const T& Get() const {
    return std::get<T>(v_);
  }

  // Either integer width as int64; throws std::bad_variant_access otherwise.
  int64_t LongValue() const;

  const Variant& variant() const { return v_; }

  friend bool operator==(const EncodableValue& a, const EncodableValue& b);
  friend bool operator<(const EncodableValue& a, const EncodableValue& b);
  friend bool operator!=(const EncodableValue& a, const EncodableValue& b) { return !(a == b); }

 private:
  Variant v_;
};

// Convenience lookup in a map with a string key; null when absent.
const EncodableValue* FindKey(const EncodableMap& map, const std::string& key);

// A readable rendering for logs and test failures.
std::string ToDebugString(const EncodableValue& value);

}  // namespace corvanta::engine
