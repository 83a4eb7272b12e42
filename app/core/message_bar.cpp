#include "app/core/message_bar.h"

#include "app/core/async/runtime.h"

namespace corvanta {

void MessageBar::show(std::string text) {
  if (text.empty()) return;
  queue_.push_back(std::move(text));
  if (!timer_) showNext();
}

void MessageBar::showNext() {
  if (queue_.empty()) {
    setState(std::nullopt);
    return;
  }
  std::string next = std::move(queue_.front());
  queue_.pop_front();
  setState(std::move(next));
  // The timer is this object's and dies with it, so `this` is safe here.
  timer_ = async::CurrentClock().StartTimer(kShowFor, [this] {
    timer_ = async::Timer();
    showNext();
  });
}

}  // namespace corvanta
