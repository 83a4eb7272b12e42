/*
 * Keeps one DPAPI-sealed file per tunnel in a folder that only SYSTEM and Administrators can open.
 * Write prepares that folder on every call before it seals and stores the text, and Read takes the
 * full path that Write returned, so a reader needs no store object. The folder path is the only
 * state an instance holds. Failures come back as an empty optional or false, not as exceptions.
 */
#include "tunnel_config_store.h"

#include <aclapi.h>
#include <dpapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <vector>

namespace corvanta::plugins::wireguard {
namespace {

// Owner Administrators; protected DACL (no inherited entries): full access
// for SYSTEM and Administrators, inherited by files and folders below.
constexpr wchar_t kAdminsOnly[] = L"O:BAD:P(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)";

// SHGetKnownFolderPath returns a string from the COM task allocator, which CoTaskMemFree must
// release, so LocalFree-based owners do not fit here.
struct CoTaskMemTraits {
  using Value = wchar_t*;
  static Value Empty() { return nullptr; }
  static void Close(Value v) { CoTaskMemFree(v); }
};

}  // namespace

os::UniqueLocalMemory AdminsOnlySecurityDescriptor() {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdminsOnly, SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return {};
  }
  return os::UniqueLocalMemory(descriptor);
}

// An empty result makes PrepareFolder, and with it Write, fail instead of writing to a path
// without a folder.
std::wstring TunnelConfigStore::DefaultFolder() {
  os::UniqueOwner<CoTaskMemTraits> program_data;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, program_data.put()))) return {};
  return std::wstring(program_data.get()) + L"\\Corvanta\\Tunnels";
}

// Write and Remove both build the path here, so they agree on the file: name "office" in folder
// C:\T gives C:\T\office.conf.dpapi.
std::wstring TunnelConfigStore::PathFor(std::wstring_view name) const {
  return folder_ + L"\\" + std::wstring(name) + L".conf.dpapi";
}

bool TunnelConfigStore::PrepareFolder() const {
  os::UniqueLocalMemory descriptor = AdminsOnlySecurityDescriptor();
  if (!descriptor || folder_.empty()) return false;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  // Parents get the system's defaults; only the last folder is ours.
  for (size_t slash = folder_.find(L'\\', 3); slash != std::wstring::npos;
       slash = folder_.find(L'\\', slash + 1)) {
    // The search starts at index 3 to skip the root "C:\". C:\ProgramData\Corvanta\Tunnels thus
    // tries C:\ProgramData, then C:\ProgramData\Corvanta. Results are ignored because existing
    // parents fail too; a parent that is really missing makes the last creation fail.
    CreateDirectoryW(folder_.substr(0, slash).c_str(), nullptr);
  }
  if (CreateDirectoryW(folder_.c_str(), &attributes)) return true;
  if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  // It was there already (an earlier run, or someone else): take it back.
  BOOL present = FALSE, defaulted = FALSE;
  // Both pointers will point into the descriptor's own memory, so descriptor must outlive the call
  // that applies them.
  PACL dacl = nullptr;
  PSID owner = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted) ||
      !GetSecurityDescriptorOwner(descriptor.get(), &owner, &defaulted)) {
    return false;
  }
  // The call wants a writable string and folder_ is const here, hence the copy. The PROTECTED flag
  // keeps the parent's inheritable entries from being merged in.
  std::wstring path = folder_;
  return SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                   PROTECTED_DACL_SECURITY_INFORMATION,
                               owner, nullptr, dacl, nullptr) == ERROR_SUCCESS;
}

std::optional<std::wstring> TunnelConfigStore::Write(std::wstring_view name,
                                                     std::string_view text) const {
  if (!PrepareFolder()) return std::nullopt;
  DATA_BLOB plain{static_cast<DWORD>(text.size()),
                  reinterpret_cast<BYTE*>(const_cast<char*>(text.data()))};
  DATA_BLOB sealed{};
  // The machine key lets the service, which runs under another account, decrypt what the app
  // sealed. Forbidding UI makes the call fail rather than prompt.
  if (!CryptProtectData(&plain, L"Corvanta tunnel", nullptr, nullptr, nullptr,
                        CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &sealed)) {
    return std::nullopt;
  }
  os::UniqueLocalMemory sealed_owner(sealed.pbData);
  std::wstring path = PathFor(name);
  os::UniqueLocalMemory descriptor = AdminsOnlySecurityDescriptor();
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  os::UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  DWORD written = 0;
  if (!WriteFile(file.get(), sealed.pbData, sealed.cbData, &written, nullptr) ||
      written != sealed.cbData) {
    // The file was opened without sharing, so the handle must be closed before the partial file
    // can be deleted.
    file.reset();
    DeleteFileW(path.c_str());
    return std::nullopt;
  }
  return path;
}

bool TunnelConfigStore::Remove(std::wstring_view name) const {
  std::wstring path = PathFor(name);
  return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND ||
         GetLastError() == ERROR_PATH_NOT_FOUND;
}

std::optional<std::string> TunnelConfigStore::Read(const std::wstring& path) {
  os::UniqueFileHandle file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return std::nullopt;
  std::vector<BYTE> sealed;
  BYTE buffer[4096];
  DWORD got = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    sealed.insert(sealed.end(), buffer, buffer + got);
    // The cap is checked after each 4096-byte chunk: exactly 1 MiB still passes, one byte more
    // gives nothing.
    if (sealed.size() > 1024 * 1024) return std::nullopt;
  }
  DATA_BLOB in{static_cast<DWORD>(sealed.size()), sealed.data()};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out)) {
    return std::nullopt;
  }
  os::UniqueLocalMemory out_owner(out.pbData);
  std::string plain(reinterpret_cast<char*>(out.pbData), out.cbData);
  // The system's copy held key material.
  SecureZeroMemory(out.pbData, out.cbData);
  return plain;
}

}  // namespace corvanta::plugins::wireguard
