#include "app/core/async/network_reply.h"

#include <QNetworkReply>
#include <QPointer>
#include <stdexcept>

namespace corvanta::async {

Future<void> awaitReply(QNetworkReply* reply) {
  if (reply->isFinished()) co_return;
  QPointer<QNetworkReply> guard(reply);
  // Built in a lambda so the frame holds only the future, not the completer.
  auto finished = [reply] {
    Completer<void> done;
    auto f = done.future();
    QObject::connect(reply, &QNetworkReply::finished, reply, [done] { done.Complete(); });
    QObject::connect(reply, &QObject::destroyed, [done = std::move(done)] {
      if (!done.completed()) {
        done.CompleteError(std::runtime_error("network reply destroyed before it finished"));
      }
    });
    return f;
  }();
  co_await finished;
  // Qt may emit finished() from the reply's destructor; resuming is queued,
  // so by now a deleted reply shows as a null guard.
  if (!guard) throw std::runtime_error("network reply destroyed before it finished");
}

}  // namespace corvanta::async
