/*
 * Gives Windows handles and similar resources a single owner that closes them when it goes out of
 * scope. One template holds the value, and closing goes through reset(), which the destructor,
 * move assignment and put() share. A small traits struct per resource supplies the empty value and
 * the closing call, so a new kind of resource needs only a new traits struct.
 */
#pragma once

// windows.h must come before the other system headers.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <cstdio>
#include <utility>

namespace corvanta::host {

// A move-only owner of one OS handle; Traits names its empty value and how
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
    // other.release() empties the source before this object closes its old value, so the moved
    // value has one owner throughout. The check above keeps a self-move from doing needless work.
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueOwner(const UniqueOwner&) = delete;
  UniqueOwner& operator=(const UniqueOwner&) = delete;

  // The handle stays owned here, so the caller must not close it or use it after this object is
  // gone.
  Value get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != Traits::Empty(); }
  Value release() noexcept { return std::exchange(value_, Traits::Empty()); }
  // Stores the new value before closing the old one. Passing the value already held would close it
  // while it stays stored, so callers must hand over a different one.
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

struct HandleTraits {
  using Value = HANDLE;
  // Only null counts as empty, so INVALID_HANDLE_VALUE, which CreateFileW returns on failure,
  // would test as a held handle.
  static Value Empty() { return nullptr; }
  static void Close(Value v) { CloseHandle(v); }
};
struct RegKeyTraits {
  using Value = HKEY;
  static Value Empty() { return nullptr; }
  static void Close(Value v) { RegCloseKey(v); }
};
struct MenuTraits {
  using Value = HMENU;
  static Value Empty() { return nullptr; }
  // Windows destroys a menu together with the window it is assigned to, so an owner must release()
  // the menu on assigning it.
  static void Close(Value v) { DestroyMenu(v); }
};
struct ModuleTraits {
  using Value = HMODULE;
  static Value Empty() { return nullptr; }
  static void Close(Value v) { FreeLibrary(v); }
};
struct FileTraits {
  using Value = FILE*;
  static Value Empty() { return nullptr; }
  static void Close(Value v) { std::fclose(v); }
};
struct LocalMemoryTraits {
  using Value = HLOCAL;
  static Value Empty() { return nullptr; }
  static void Close(Value v) { LocalFree(v); }
};
struct AlgorithmTraits {
  using Value = BCRYPT_ALG_HANDLE;
  static Value Empty() { return nullptr; }
  static void Close(Value v) { BCryptCloseAlgorithmProvider(v, 0); }
};
struct HashTraits {
  using Value = BCRYPT_HASH_HANDLE;
  static Value Empty() { return nullptr; }
  static void Close(Value v) { BCryptDestroyHash(v); }
};

// A device context of the whole screen, from GetDC(nullptr).
struct ScreenDcTraits {
  using Value = HDC;
  static Value Empty() { return nullptr; }
  static void Close(Value v) { ReleaseDC(nullptr, v); }
};

using UniqueHandle = UniqueOwner<HandleTraits>;
using UniqueRegKey = UniqueOwner<RegKeyTraits>;
using UniqueMenu = UniqueOwner<MenuTraits>;
using UniqueModule = UniqueOwner<ModuleTraits>;
using UniqueFile = UniqueOwner<FileTraits>;
using UniqueLocalMemory = UniqueOwner<LocalMemoryTraits>;
using UniqueAlgorithm = UniqueOwner<AlgorithmTraits>;
using UniqueHash = UniqueOwner<HashTraits>;
using UniqueScreenDc = UniqueOwner<ScreenDcTraits>;

}  // namespace corvanta::host
