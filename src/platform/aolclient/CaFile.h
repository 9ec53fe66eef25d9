#pragma once

#include <QByteArray>
#include <QString>

namespace aolclient {

/**
 * Reads the CA certificates of `--ca-file` (a network's, given as `path`) into `pem`, as the
 * networks that speak TLS trust them besides the system's. False, with `error` ("ca-file PATH: …"),
 * when the file cannot be read or holds no PEM certificate. The certificates themselves are parsed
 * when connecting, once the application's TLS support is loaded.
 */
bool ReadCaFile(const QString& path, QByteArray& pem, QString& error);

} // namespace aolclient
