#pragma once

#include <QString>

namespace aolclient {

/**
 * Splits a network's server address, "HOST", "HOST:PORT", "[IPv6]" or "[IPv6]:PORT", into `host`
 * and `port` (`defaultPort` when none is given). False, with `error` naming the `network` ("irc
 * server '…': …") and what is wrong, when the address is malformed.
 */
bool ParseServerAddress(const QString& server, const QString& network, quint16 defaultPort, QString& host,
                        quint16& port, QString& error);

} // namespace aolclient
