/*
 * Gives channel values a total order, so they can be map keys, and a text form for logs. Equality
 * and less-than both rest on Compare, which visits one value's alternative and recurses through
 * lists and maps; FindKey relies on that order for its map search. ToDebugString walks the same
 * nesting with Append, writing into one stream.
 */
#include "corvanta/engine/encodable_value.h"

#include <algorithm>
#include <sstream>

namespace corvanta::engine {

int64_t EncodableValue::LongValue() const {
  if (auto* v = GetIf<int32_t>()) return *v;
  return Get<int64_t>();
}

namespace {

// Three-way comparison without std::variant's operators (see the header).
int Compare(const EncodableValue& a, const EncodableValue& b);

template <typename T>
int CompareScalar(const T& x, const T& y) {
  if constexpr (std::is_same_v<T, double>) {
    // NaN sorts after everything and equals itself, so map keys stay ordered.
    bool xn = x != x, yn = y != y;
    // NaN against 1.0 gives 1, 1.0 against NaN gives -1 and two NaNs give 0. Without this line NaN
    // would compare equal to every number.
    if (xn || yn) return xn == yn ? 0 : (xn ? 1 : -1);
  }
  return x < y ? -1 : (y < x ? 1 : 0);
}

template <typename T>
int CompareLists(const std::vector<T>& x, const std::vector<T>& y) {
  size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    int c;
    if constexpr (std::is_same_v<T, EncodableValue>) {
      c = Compare(x[i], y[i]);
    } else {
      c = CompareScalar(x[i], y[i]);
    }
    if (c) return c;
  }
  // With the shared part equal, the shorter list sorts first: [1, 2] against [1, 2, 3] compares
  // sizes 2 and 3 and gives -1.
  return CompareScalar(x.size(), y.size());
}

int Compare(const EncodableValue& a, const EncodableValue& b) {
  // The alternative decides before any value is looked at, so int32 5 sorts before int64 1, and
  // int32 1 does not equal int64 1. A lookup must use the width the key was stored with.
  if (a.index() != b.index()) return a.index() < b.index() ? -1 : 1;
  return std::visit(
      [&b](const auto& x) -> int {
        using T = std::decay_t<decltype(x)>;
        // Cannot be null: the indexes matched above, so b holds the same alternative as a.
        const T& y = *b.GetIf<T>();
        if constexpr (std::is_same_v<T, std::monostate>) {
          return 0;
        } else if constexpr (std::is_same_v<T, EncodableMap>) {
          auto i = x.begin(), j = y.begin();
          // Both maps iterate in key order, so the pairs line up; the first differing key or value
          // decides, then the size.
          for (; i != x.end() && j != y.end(); ++i, ++j) {
            if (int c = Compare(i->first, j->first)) return c;
            if (int c = Compare(i->second, j->second)) return c;
          }
          return CompareScalar(x.size(), y.size());
        } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
          return CompareScalar(x, y);
        } else {
          return CompareLists(x, y);
        }
      },
      a.variant());
}

}  // namespace

bool operator==(const EncodableValue& a, const EncodableValue& b) { return Compare(a, b) == 0; }
bool operator<(const EncodableValue& a, const EncodableValue& b) { return Compare(a, b) < 0; }

const EncodableValue* FindKey(const EncodableMap& map, const std::string& key) {
  auto it = map.find(EncodableValue(key));
  return it == map.end() ? nullptr : &it->second;
}

namespace {

template <typename T>
void AppendList(std::ostringstream& out, const std::vector<T>& list) {
  out << '[';
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out << ", ";
    if constexpr (std::is_same_v<T, uint8_t>) {
      // Without the cast a byte would print as a character: 65 as A.
      out << static_cast<int>(list[i]);
    } else {
      out << list[i];
    }
  }
  out << ']';
}

void Append(std::ostringstream& out, const EncodableValue& value) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out << "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out << (v ? "true" : "false");
        } else if constexpr (std::is_same_v<T, std::string>) {
          out << '"' << v << '"';
        } else if constexpr (std::is_same_v<T, EncodableList>) {
          out << '[';
          for (size_t i = 0; i < v.size(); ++i) {
            if (i) out << ", ";
            Append(out, v[i]);
          }
          out << ']';
        } else if constexpr (std::is_same_v<T, EncodableMap>) {
          out << '{';
          bool first = true;
          for (const auto& [key, item] : v) {
            if (!first) out << ", ";
            first = false;
            Append(out, key);
            out << ": ";
            Append(out, item);
          }
          out << '}';
        } else if constexpr (std::is_arithmetic_v<T>) {
          // Default stream precision keeps six significant digits, so 0.1234567 prints as
          // 0.123457. An int32 1, an int64 1 and a double 1.0 all print as 1, so equal text does
          // not mean equal values.
          out << v;
        } else {
          AppendList(out, v);
        }
      },
      value.variant());
}

}  // namespace

std::string ToDebugString(const EncodableValue& value) {
  std::ostringstream out;
  Append(out, value);
  return out.str();
}

}  // namespace corvanta::engine
