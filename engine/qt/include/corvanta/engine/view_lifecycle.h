#pragma once

#include <QObject>
#include <cstdint>
#include <optional>

class QWindow;

namespace corvanta::engine {

// Whether the view is shown and in the foreground, as the application module
// needs it. Fed from three places, whichever the platform has: the Qt
// window's own visibility, the application's activation, and the messages of
// the host's top-level window (a Win32 host hides, minimises and activates
// its own window; the Qt view inside it hears none of that).
class ViewLifecycle : public QObject {
  Q_OBJECT

 public:
  enum class State {
    resumed,   // shown and active
    inactive,  // shown, another application has the focus
    hidden,    // minimised or hidden (to the tray)
    paused,    // suspended by the system
  };

  // Follows `window` and the application's state from now on.
  explicit ViewLifecycle(QWindow* window, QObject* parent = nullptr);

  State state() const { return state_; }

  // A message of the host's top-level window (WM_SHOWWINDOW, WM_SIZE,
  // WM_ACTIVATEAPP); others are ignored. Never consumes the message.
  void HandleTopLevelMessage(uint32_t message, uintptr_t wparam);
  // The host's window shown or hidden, for hosts that say so themselves.
  void SetHostShown(bool shown);

 signals:
  void stateChanged();

 private:
  void Update();

  QWindow* window_;
  bool host_shown_ = true;
  bool host_minimized_ = false;
  // Set by the first show or size message of the host's window.
  bool host_reports_visibility_ = false;
  // Set once the host reports activation; until then Qt's own is used.
  std::optional<bool> host_active_;
  State state_ = State::hidden;
};

}  // namespace corvanta::engine
