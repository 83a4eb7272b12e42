#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <string>
#include <string_view>

#include "app/core/async/clock.h"
#include "app/core/async/future.h"

namespace corvanta {

// A standard recursive query for the A record of `host`: 12-byte header with
// the given identifier, then the name split at '.' into length-prefixed
// labels (empty labels, as after a trailing dot, are left out) and type and
// class 1. Throws std::invalid_argument for a label longer than 63 bytes,
// which the message format cannot carry.
QByteArray buildDnsQuery(std::string_view host, quint16 identifier);

// Bits 0..15 of the current time in microseconds since the epoch.
quint16 dnsQueryIdentifier();

// Sends `query` once over UDP to server:port from a socket bound to any local
// address on a port the system picks, and waits at most `wait` (on the app's
// clock) for an answer. Finishes with true for a datagram of at least 12
// bytes from server:port whose first two bytes are the query's identifier,
// false for a shorter one from there. Datagrams from any other sender, or
// with another identifier, are not answers: the wait goes on.
// Throws std::runtime_error when `server` is not a numeric IPv4 or IPv6
// address (nothing is sent) or the socket fails, async::TimeoutError when
// the wait ends. The socket is closed on every path, also when the frame is
// destroyed.
async::Future<bool> exchangeDnsQuery(std::string server, quint16 port, QByteArray query,
                                     async::Duration wait);

}  // namespace corvanta
