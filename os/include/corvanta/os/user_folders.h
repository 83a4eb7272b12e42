#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include "corvanta/os/environment.h"

namespace corvanta::os {

// A base folder taken from an environment variable must have 1 to this many
// characters (UTF-16 units); a longer one would not leave room for the file
// names below it in the host's fixed-size path buffers.
inline constexpr size_t kMaxBaseFolderLength = 259;

// The first of the two candidates that is set and has 1 to
// kMaxBaseFolderLength characters.
template <typename String>
std::optional<String> ChooseBaseFolder(const std::optional<String>& first,
                                       const std::optional<String>& second) {
  for (const auto* candidate : {&first, &second}) {
    if (*candidate && !(*candidate)->empty() && (*candidate)->size() <= kMaxBaseFolderLength) {
      return *candidate;
    }
  }
  return std::nullopt;
}

// The Windows per-user base folder: APPDATA, else LOCALAPPDATA, chosen by
// ChooseBaseFolder; nothing when neither is usable. Pure, so it is the same
// rule on every platform that asks.
std::optional<std::filesystem::path> UserBaseFolder(
    const EnvironmentLookup& env = ProcessEnvironment());

// The per-user folder for settings: UserBaseFolder on Windows, the XDG
// config folder elsewhere.
std::optional<std::filesystem::path> UserConfigFolder(
    const EnvironmentLookup& env = ProcessEnvironment());

#ifndef _WIN32
// $HOME when it is an absolute path, else the home folder of the user's
// account entry; nothing when neither exists.
std::optional<std::filesystem::path> HomeFolder(
    const EnvironmentLookup& env = ProcessEnvironment());

// The XDG base folders: the variable when it holds an absolute path, else
// the documented default under the home folder; nothing without either.
enum class XdgBase {
  kState,   // $XDG_STATE_HOME, ~/.local/state
  kData,    // $XDG_DATA_HOME, ~/.local/share
  kConfig,  // $XDG_CONFIG_HOME, ~/.config
};
std::optional<std::filesystem::path> XdgBaseFolder(
    XdgBase base, const EnvironmentLookup& env = ProcessEnvironment());
#endif

}  // namespace corvanta::os
