#pragma once

#include "app/core/async/future.h"

class QNetworkReply;

namespace corvanta::async {

// Finishes when the reply has finished (successfully or not: read its error
// afterwards). Fails with std::runtime_error if the reply is destroyed first.
Future<void> awaitReply(QNetworkReply* reply);

}  // namespace corvanta::async
