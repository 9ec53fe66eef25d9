/*
 * Reads a PEM file whole and accepts it once a certificate's opening marker is found; pem is
 * already overwritten when that check fails.
 */
#include "platform/aolclient/CaFile.h"

#include <QFile>

namespace aolclient {

bool ReadCaFile(const QString& path, QByteArray& pem, QString& error)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("ca-file %1: %2").arg(path, file.errorString());
    return false;
  }
  pem = file.readAll();
  if (!pem.contains("-----BEGIN CERTIFICATE-----")) {
    error = QStringLiteral("ca-file %1: no PEM certificate in it").arg(path);
    return false;
  }
  return true;
}

} // namespace aolclient
