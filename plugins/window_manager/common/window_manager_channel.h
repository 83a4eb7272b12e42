#pragma once

#include <memory>

#include "corvanta/engine/method_channel.h"
#include "window_backend.h"

namespace corvanta::plugins {

// Answers the window-management channel (corvanta/channels/window_manager.h)
// with a backend. The backend must outlive the handler; destroying the
// handler removes it from the messenger.
class WindowManagerChannel {
 public:
  WindowManagerChannel(engine::BinaryMessenger* messenger, WindowBackend& backend);

 private:
  void Handle(const engine::MethodCall& call, engine::MethodResult& result);

  WindowBackend& backend_;
  engine::MethodChannel channel_;
};

}  // namespace corvanta::plugins
