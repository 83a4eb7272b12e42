/*
 * Gives Win32 and CNG resources owner types built on UniqueOwner. A traits struct names the raw
 * type, the value that stands for no resource and the system call that releases one. Several raw
 * types, such as HANDLE, HLOCAL and the BCRYPT handles, are all plain void pointers to the
 * compiler, so the alias chosen decides which release call runs.
 */
#pragma once

// windows.h must come before the other system headers.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include "corvanta/os/unique_owner.h"

namespace corvanta::os {

// Process, thread and event handles: empty is null.
struct HandleTraits {
  using Value = HANDLE;
  static Value Empty() { return nullptr; }
  static void Close(Value v) { CloseHandle(v); }
};
// CreateFileW's handles: empty is INVALID_HANDLE_VALUE, not null.
struct FileHandleTraits {
  using Value = HANDLE;
  // CreateFileW returns this value on failure, so a null test would take a failed open for an open
  // file.
  static Value Empty() { return INVALID_HANDLE_VALUE; }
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
  // DestroyMenu frees submenus too. A menu attached to a window is destroyed with that window and
  // must not stay owned here.
  static void Close(Value v) { DestroyMenu(v); }
};
struct ModuleTraits {
  using Value = HMODULE;
  static Value Empty() { return nullptr; }
  // Drops one reference, so this suits modules from LoadLibrary but not from plain
  // GetModuleHandle, which adds none.
  static void Close(Value v) { FreeLibrary(v); }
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
  // A DC from GetDC goes back through ReleaseDC with the same window, here null; DeleteDC is for
  // created DCs.
  static void Close(Value v) { ReleaseDC(nullptr, v); }
};

using UniqueHandle = UniqueOwner<HandleTraits>;
using UniqueFileHandle = UniqueOwner<FileHandleTraits>;
using UniqueRegKey = UniqueOwner<RegKeyTraits>;
using UniqueMenu = UniqueOwner<MenuTraits>;
using UniqueModule = UniqueOwner<ModuleTraits>;
using UniqueLocalMemory = UniqueOwner<LocalMemoryTraits>;
using UniqueAlgorithm = UniqueOwner<AlgorithmTraits>;
using UniqueHash = UniqueOwner<HashTraits>;
using UniqueScreenDc = UniqueOwner<ScreenDcTraits>;

}  // namespace corvanta::os
