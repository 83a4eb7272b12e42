#include "app/core/async/network_reply.h"

#include <QNetworkReply>
#include <stdexcept>

namespace corvanta::async {

Future<void> awaitReply(QNetworkReply* reply) {
  if (reply->isFinished()) co_return;
  Completer<void> done;
  QObject::connect(reply, &QNetworkReply::finished, reply, [done] { done.Complete(); });
  QObject::connect(reply, &QObject::destroyed, [done] {
    if (!done.completed()) {
      done.CompleteError(std::runtime_error("network reply destroyed before it finished"));
    }
  });
  co_await done.future();
}

}  // namespace corvanta::async
