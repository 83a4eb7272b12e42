#pragma once

#include <string>

namespace corvanta::host {

// The per-user XDG base folders: the variable when it holds an absolute path,
// else the documented default under $HOME; empty when neither is usable.
std::string XdgStateHome();   // $XDG_STATE_HOME, ~/.local/state
std::string XdgDataHome();    // $XDG_DATA_HOME, ~/.local/share
std::string XdgConfigHome();  // $XDG_CONFIG_HOME, ~/.config

// Creates base/Corvanta[/sub] (parents included); returns the folder, or
// empty when base is empty. A failure to create is left to the caller's open.
std::string CorvantaFolder(const std::string& base, const std::string& sub = {});

}  // namespace corvanta::host
