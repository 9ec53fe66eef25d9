#pragma once

#include <QByteArray>
#include <QString>

namespace aolclient {

/** Overwrites the characters of `secret` in memory and empties it. */
void WipeSecret(QString& secret);
void WipeSecret(QByteArray& secret);

/**
 * The first line of a network's password file, read unbuffered and wiped from the read's own copy;
 * empty, with `error` naming the file and why, when there is none to read.
 */
QString ReadPasswordFile(const QString& path, QString& error);

} // namespace aolclient
