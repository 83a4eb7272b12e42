#pragma once

#include <deque>
#include <optional>
#include <string>

#include "app/core/async/clock.h"
#include "app/core/state_notifier.h"

namespace corvanta {

// The one-line message at the bottom of the window that every screen reports
// success and failure through. One message shows at a time, for kShowFor on
// the clock service; messages asked for meanwhile wait their turn in order.
// The state is the text on show, or nothing.
class MessageBar : public StateNotifier<std::optional<std::string>> {
 public:
  static constexpr async::Duration kShowFor = std::chrono::seconds(4);

  MessageBar() : StateNotifier(std::nullopt) {}

  // Shows `text` now, or after the messages before it. Empty texts are
  // dropped (nothing to read).
  void show(std::string text);
  // Messages still waiting behind the one on show.
  size_t queued() const { return queue_.size(); }

 private:
  void showNext();

  std::deque<std::string> queue_;
  async::Timer timer_;
};

}  // namespace corvanta
