#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "corvanta/os/win32_handles.h"

namespace corvanta::plugins::wireguard {

// A security descriptor in LocalAlloc'd memory: SYSTEM and the
// Administrators group own the object and have full access, nobody else has
// any, and nothing is inherited from the parent. Also the owner is
// Administrators. Empty when the system cannot build it.
os::UniqueLocalMemory AdminsOnlySecurityDescriptor();

// Where the tunnel service reads its configuration: one file per tunnel,
// "<name>.conf.dpapi", encrypted with the machine's DPAPI key (any process
// of this machine may decrypt it, so the folder's access list is what keeps
// it from other users) in a folder only SYSTEM and Administrators can open.
class TunnelConfigStore {
 public:
  // folder: e.g. %ProgramData%\Corvanta\Tunnels (DefaultFolder).
  explicit TunnelConfigStore(std::wstring folder) : folder_(std::move(folder)) {}

  // %ProgramData%\Corvanta\Tunnels; empty when the system does not say.
  static std::wstring DefaultFolder();

  const std::wstring& folder() const { return folder_; }
  std::wstring PathFor(std::wstring_view name) const;

  // Creates the folder (and its parents) with the admins-only descriptor,
  // re-applies it to a folder that already exists, encrypts the text and
  // writes it, replacing an older file. The path, or nothing on failure.
  std::optional<std::wstring> Write(std::wstring_view name, std::string_view text) const;
  // Removes the tunnel's file; true when it is gone (or never was).
  bool Remove(std::wstring_view name) const;

  // The decrypted text of a file written by Write; nothing when it cannot be
  // read or decrypted.
  static std::optional<std::string> Read(const std::wstring& path);

 private:
  bool PrepareFolder() const;

  std::wstring folder_;
};

}  // namespace corvanta::plugins::wireguard
