#pragma once

#include <cstdio>
#include <utility>

namespace corvanta::os {

// A move-only owner of one OS resource; Traits names its empty value and how
// to close it.
template <typename Traits>
class UniqueOwner {
 public:
  using Value = typename Traits::Value;

  UniqueOwner() noexcept = default;
  explicit UniqueOwner(Value value) noexcept : value_(value) {}
  ~UniqueOwner() noexcept { reset(); }
  UniqueOwner(UniqueOwner&& other) noexcept : value_(other.release()) {}
  UniqueOwner& operator=(UniqueOwner&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueOwner(const UniqueOwner&) = delete;
  UniqueOwner& operator=(const UniqueOwner&) = delete;

  Value get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != Traits::Empty(); }
  Value release() noexcept { return std::exchange(value_, Traits::Empty()); }
  void reset(Value value = Traits::Empty()) noexcept {
    Value old = std::exchange(value_, value);
    if (old != Traits::Empty()) Traits::Close(old);
  }
  // For out-parameters: closes the current value first.
  Value* put() noexcept {
    reset();
    return &value_;
  }

 private:
  Value value_ = Traits::Empty();
};

// A C stream from fopen. A caller that must know whether the last buffered
// write reached the file closes it itself: std::fclose(file.release()).
struct FileTraits {
  using Value = std::FILE*;
  static Value Empty() { return nullptr; }
  static void Close(Value v) { std::fclose(v); }
};
using UniqueFile = UniqueOwner<FileTraits>;

}  // namespace corvanta::os
