#pragma once

namespace corvanta::engine {
struct AppContext;
}

namespace corvanta {

// Starts the application module in the engine's context: its runtime (the
// engine's task runner and the real clock), the guarded context, and the
// start-up sequence on the event loop. Everything it makes is parented to
// context->root and goes when the engine shuts the module down. Returns 0
// when the module started, 2 for a context of another version.
int startAppModule(engine::AppContext* context);

}  // namespace corvanta
