#include "app/features/home/presentation/home_screen_controller.h"

// The sidebar's feature operations: the support form, the account deletion
// and the Telegram link.

namespace corvanta {

bool HomeScreenController::supportMessageValid() const { return false; }
void HomeScreenController::submitSupportMessage() {}
void HomeScreenController::confirmDeleteAccount() {}
void HomeScreenController::openTelegramBot() {}
void HomeScreenController::openUpdate(int) {}
async::Future<void> HomeScreenController::deleteAccount() {
  return async::Future<void>::FromValue();
}

}  // namespace corvanta
