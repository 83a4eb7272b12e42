#pragma once

#include <functional>
#include <string>

namespace corvanta::engine {
class PluginRegistrar;
}

// Opens web addresses with the system's default handler, on the channel
// "corvanta/url_launcher": launch {url} -> bool (whether the system took
// it). Only absolute http and https addresses with a host are opened;
// anything else fails with "unsupported_url" and is never handed to the
// system, so no other scheme (file, javascript, custom handlers) can be
// started through it.
void RegisterUrlLauncherPlugin(corvanta::engine::PluginRegistrar* registrar);

namespace corvanta::plugins {
// The same with the system call replaced, for tests.
using UrlOpener = std::function<bool(const std::string& url)>;
void RegisterUrlLauncherPluginWithOpener(corvanta::engine::PluginRegistrar* registrar,
                                         UrlOpener opener);
}  // namespace corvanta::plugins
