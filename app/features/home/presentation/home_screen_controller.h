#pragma once

#include <QtQml/qqmlregistration.h>

#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/app_lifecycle.h"
#include "app/core/async/clock.h"
#include "app/core/async/future.h"
#include "app/core/router/screen_controller.h"
#include "app/core/ui/animation_value.h"
#include "app/features/home/data/me_response.h"

namespace corvanta {

class UrlLauncherClient;
class VpnNotifier;

// The controller of "/home" (HomeScreen.qml): the VPN toggle, the theme
// switch, the stage polling, the sidebar's navigation and operations, and
// the notice dialogs. The page and its parts draw these properties and
// forward taps and drags here; they hold no state beyond their own
// animations.
//
// Operations that wait check liveness() after every wait: once the page is
// gone they finish against the services and skip every screen step.
class HomeScreenController : public ScreenController {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the router with its page")

  // The VPN as the power section draws it.
  Q_PROPERTY(QString stage READ stage NOTIFY vpnChanged)
  Q_PROPERTY(bool connected READ connected NOTIFY vpnChanged)
  // vpnBusy, or a connect under way, or the controller processing.
  Q_PROPERTY(bool busy READ busy NOTIFY vpnChanged)
  Q_PROPERTY(bool vpnBusy READ vpnBusy NOTIFY vpnChanged)

  Q_PROPERTY(bool darkMode READ darkMode NOTIFY themeChanged)
  Q_PROPERTY(bool themeSwitching READ themeSwitching NOTIFY themeChanged)

  // The intro (logo from the start-up place to the header), 0..1 over 300 ms
  // from opening; and the sidebar, 0 closed .. 1 open.
  Q_PROPERTY(qreal introValue READ introValue NOTIFY introValueChanged)
  Q_PROPERTY(qreal menuValue READ menuValue NOTIFY menuValueChanged)
  Q_PROPERTY(SidebarRoute sidebarRoute READ sidebarRoute NOTIFY sidebarRouteChanged)
  Q_PROPERTY(QString versionLabel READ versionLabel NOTIFY versionLabelChanged)
  // The identifier of the loaded profile; empty until one has loaded.
  Q_PROPERTY(QString profileDeviceId READ profileDeviceId NOTIFY profileChanged)

  // The support form: its text (written by the field on every change), the
  // validity that enables the send button, and the running operations.
  Q_PROPERTY(QString supportMessage READ supportMessage WRITE setSupportMessage NOTIFY
                 supportMessageChanged)
  Q_PROPERTY(bool supportMessageValid READ supportMessageValid NOTIFY supportMessageChanged)
  Q_PROPERTY(bool supportSending READ supportSending NOTIFY supportSendingChanged)
  Q_PROPERTY(bool deletingAccount READ deletingAccount NOTIFY deletingAccountChanged)
  Q_PROPERTY(bool telegramOpening READ telegramOpening NOTIFY telegramOpeningChanged)

  // The open dialogs, bottom to top. Each entry is a map:
  //   "id" (int, unique for the run), "kind" ("update", "access" or
  //   "deleteAccount"), and by kind:
  //   update: "required" (bool), "message", "latestVersion" (text, may be
  //           empty), "updateUrl";
  //   access: "title", "message", "buttonLabel".
  // The page closes one with closeDialog and acts with the dialog's buttons.
  Q_PROPERTY(QVariantList dialogs READ dialogs NOTIFY dialogsChanged)

 public:
  // Which page the sidebar shows; the order is used by the page.
  enum class SidebarRoute { Menu, Profile, Support };
  Q_ENUM(SidebarRoute)

  // The answers a dialog closes with (closeDialog).
  enum class DialogResult { Dismissed = -1, No = 0, Yes = 1 };
  Q_ENUM(DialogResult)

  static constexpr const char* kDarkModeKey = "home_dark_mode_enabled";
  static constexpr const char* kProfileFallback =
      "Не удалось загрузить данные профиля. Попробуйте еще раз. (#1000)";
  static constexpr const char* kIdCopiedText = "ID скопирован";
  static constexpr async::Duration kStagePollInterval = std::chrono::seconds(3);
  static constexpr async::Duration kThemeLock = std::chrono::milliseconds(480);
  static constexpr std::chrono::milliseconds kIntroDuration{300};
  static constexpr std::chrono::milliseconds kMenuDuration{300};

  // Runs the opening steps.
  explicit HomeScreenController(ScreenContext context, QObject* parent = nullptr);
  ~HomeScreenController() override;

  QString stage() const;
  bool connected() const;
  bool busy() const;
  bool vpnBusy() const { return vpn_busy_; }
  bool darkMode() const { return dark_mode_; }
  bool themeSwitching() const { return theme_switching_; }
  qreal introValue() const;
  qreal menuValue() const;
  SidebarRoute sidebarRoute() const { return sidebar_route_; }
  QString versionLabel() const { return version_label_; }
  QString profileDeviceId() const;
  QString supportMessage() const { return support_message_; }
  void setSupportMessage(const QString& text);
  bool supportMessageValid() const;
  bool supportSending() const { return support_sending_; }
  bool deletingAccount() const { return deleting_account_; }
  bool telegramOpening() const { return telegram_opening_; }
  QVariantList dialogs() const;

  // Power button.
  Q_INVOKABLE void toggleVpn();
  // Theme switch: a drag's end, and a tap.
  Q_INVOKABLE void setThemeMode(bool dark);
  Q_INVOKABLE void toggleThemeMode();
  // Sidebar navigation.
  Q_INVOKABLE void toggleMenu();
  Q_INVOKABLE void closeMenu();
  Q_INVOKABLE void openSupportSidebar();
  Q_INVOKABLE void openProfileRoute();
  Q_INVOKABLE void openSupportRoute();
  // Horizontal drags on the screen and on the left-edge strip. `startX` is
  // where the drag began, `width` the screen's width; delta and velocity are
  // horizontal, in logical pixels (per second).
  Q_INVOKABLE void onMenuDragStart(qreal startX, qreal width);
  Q_INVOKABLE void onMenuDragUpdate(qreal delta);
  Q_INVOKABLE void onMenuDragEnd(qreal velocity);
  Q_INVOKABLE void onMenuDragCancel();
  // The identifier pill.
  Q_INVOKABLE void copyUserId();
  // The support form's send button.
  Q_INVOKABLE void submitSupportMessage();
  // The red link on the profile page: asks with the deletion dialog.
  Q_INVOKABLE void confirmDeleteAccount();
  // The access notice's button (after its dialog closed) and the bot link.
  Q_INVOKABLE void openTelegramBot();
  // "Обновить Corvanta" of an update dialog: opens its address; the dialog
  // stays open.
  Q_INVOKABLE void openUpdate(int dialogId);
  // Closes a dialog with a result; a required update refuses every close.
  Q_INVOKABLE void closeDialog(int dialogId, DialogResult result);

  // Operations the page does not call directly.
  async::Future<void> load();
  async::Future<void> refreshAccessNoticeForActivation();
  async::Future<void> deleteAccount();
  void startStagePolling();
  void stopStagePolling();
  bool stagePolling() const;
  void maybeShowAccessNotice(const std::optional<AccessNotice>& notice, bool force = false);
  void maybeShowAppUpdateNotice(const std::optional<AppUpdateNotice>& notice);

 private:
  // The sidebar operations' own steps (home_screen_sidebar_actions.cpp).
  async::Future<void> runSubmitSupportMessage();
  async::Future<void> runConfirmDeleteAccount();
  async::Future<void> runOpenTelegramBot();
  void setSupportSending(bool sending);
  void setDeletingAccount(bool deleting);
  void setTelegramOpening(bool opening);
  // The URL launcher's client, made on first use; null without a messenger.
  // Shared with the opening calls so a call may outlive the page.
  std::shared_ptr<UrlLauncherClient> urlLauncher();
  std::shared_ptr<UrlLauncherClient> url_launcher_;

 signals:
  void vpnChanged();
  void themeChanged();
  void introValueChanged();
  void menuValueChanged();
  void sidebarRouteChanged();
  void versionLabelChanged();
  void profileChanged();
  void supportMessageChanged();
  void supportSendingChanged();
  void deletingAccountChanged();
  void telegramOpeningChanged();
  void dialogsChanged();

 private:
  // Shared by the screen's own file and the sidebar operations' file.
  // Shows a text in the window's message bar (4 s, queued, one at a time).
  void showMessage(const QString& text);
  // Opens a dialog above the others and settles with the answer it closes
  // with; Dismissed when the page goes first.
  async::Future<DialogResult> showDialog(QVariantMap entry);
  void setSidebarRoute(SidebarRoute route);
  // `deviceId`: from the loaded profile, or fetched by the support form.
  void setDeviceId(const QString& id);

  // The screen's own steps behind the invokables and the lifecycle.
  async::Future<void> runToggleVpn();
  async::Future<void> finishThemeChange(bool dark);
  void handleLifecycleChanged(AppLifecycleState lifecycle);
  void handleMenuStatusChanged(AnimationValue::Status status);
  void loadPackageInfo();
  void loadThemeMode();
  void armStagePoll();
  void setVpnBusy(bool busy);
  void setProfile(const MeResponse& profile);
  // Runs `show` as a deferred task after the current step, standing in for
  // "after the next frame"; skipped when the page has gone by then.
  void afterNextFrame(std::function<void()> show);
  // The VPN controller of vpnStateProvider; null where none can be had.
  std::shared_ptr<VpnNotifier> vpn() const;

  struct State;
  std::unique_ptr<State> state_;
  std::optional<QString> device_id_;
  bool vpn_busy_ = false;
  bool dark_mode_ = false;
  bool theme_switching_ = false;
  SidebarRoute sidebar_route_ = SidebarRoute::Menu;
  QString version_label_ = QStringLiteral("v 1.0.0");
  QString support_message_;
  bool support_sending_ = false;
  bool deleting_account_ = false;
  bool telegram_opening_ = false;
};

}  // namespace corvanta
