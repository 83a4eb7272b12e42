/*
 * Applies the per-user folder rules to variables read through the caller's lookup, so the result
 * depends on that lookup alone on Windows.
 */
#include "corvanta/os/user_folders.h"

#include "corvanta/os/utf16.h"

namespace corvanta::os {

std::optional<std::filesystem::path> UserBaseFolder(const EnvironmentLookup& env) {
  // Counted in UTF-16 units, as the host's wide path buffers count them.
  const auto wide = [&env](const char* name) -> std::optional<std::u16string> {
    auto value = env(name);
    if (!value) return std::nullopt;
    // Text that is not valid UTF-8 becomes empty, which ChooseBaseFolder skips, so LOCALAPPDATA
    // still gets its turn.
    return Utf8ToUtf16(*value).value_or(std::u16string());
  };
  auto chosen = ChooseBaseFolder(wide("APPDATA"), wide("LOCALAPPDATA"));
  if (!chosen) return std::nullopt;
  return std::filesystem::path(*chosen);
}

std::optional<std::filesystem::path> UserConfigFolder(const EnvironmentLookup& env) {
#ifdef _WIN32
  return UserBaseFolder(env);
#else
  return XdgBaseFolder(XdgBase::kConfig, env);
#endif
}

}  // namespace corvanta::os
