/*
 * Keeps one registrar per plug-in name and passes window messages through them. The registry
 * offers a message to its registrars in creation order, each registrar offers it to its delegates,
 * and the first result ends the search. The messenger and runner are held as plain pointers and
 * must outlive their use by plug-ins.
 */
#include "corvanta/engine/plugin_registrar.h"

namespace corvanta::engine {

PluginRegistrar::PluginRegistrar(std::string name, BinaryMessenger* messenger, TaskRunner* runner)
    : name_(std::move(name)), messenger_(messenger), runner_(runner) {}

PluginRegistrar::~PluginRegistrar() {
  // Newest first: a plug-in object may use one added before it.
  while (!plugins_.empty()) plugins_.pop_back();
}

void PluginRegistrar::AddPlugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
}

int PluginRegistrar::RegisterTopLevelWindowProcDelegate(WindowProcDelegate delegate) {
  int id = next_delegate_id_++;
  delegates_.emplace(id, std::move(delegate));
  return id;
}

void PluginRegistrar::UnregisterTopLevelWindowProcDelegate(int id) { delegates_.erase(id); }

std::optional<intptr_t> PluginRegistrar::HandleTopLevelWindowProc(void* window, uint32_t message,
                                                                  uintptr_t wparam,
                                                                  intptr_t lparam) {
  for (auto& [id, delegate] : delegates_) {
    // The test is whether a result is present, not its value: a delegate returning 0 has handled
    // the message and stops the search.
    if (auto result = delegate(window, message, wparam, lparam)) return result;
  }
  return std::nullopt;
}

PluginRegistry::PluginRegistry(BinaryMessenger* messenger, TaskRunner* runner)
    : messenger_(messenger), runner_(runner) {}

// Newest first here too, so a plug-in may rely on objects from registrars created earlier.
PluginRegistry::~PluginRegistry() {
  while (!registrars_.empty()) registrars_.pop_back();
}

PluginRegistrar* PluginRegistry::GetRegistrarForPlugin(const std::string& name) {
  for (auto& r : registrars_) {
    if (r->name() == name) return r.get();
  }
  // Each registrar is held by unique_ptr, so pointers already handed out stay valid when the
  // vector grows.
  registrars_.push_back(std::make_unique<PluginRegistrar>(name, messenger_, runner_));
  // SetView reaches only the registrars that exist when it is called; later ones get the current
  // view here.
  registrars_.back()->set_view(view_);
  return registrars_.back().get();
}

void PluginRegistry::SetView(void* view) {
  view_ = view;
  for (auto& r : registrars_) r->set_view(view);
}

std::optional<intptr_t> PluginRegistry::HandleTopLevelWindowProc(void* window, uint32_t message,
                                                                 uintptr_t wparam,
                                                                 intptr_t lparam) {
  for (auto& r : registrars_) {
    if (auto result = r->HandleTopLevelWindowProc(window, message, wparam, lparam)) return result;
  }
  return std::nullopt;
}

}  // namespace corvanta::engine
