#include "platform/aolclient/Secrets.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace aolclient {

namespace {

/** The most of a password file that is read: its first line must lie within it. */
constexpr qint64 kPasswordBytes = qint64{64} * 1024;

} // namespace

void WipeSecret(QString& secret)
{
  // Only a copy of our own is overwritten; one shared with another string is that string's.
  if (secret.isDetached())
    std::fill(secret.data(), secret.data() + secret.size(), QChar(u'\0'));
  secret.clear();
}

void WipeSecret(QByteArray& secret)
{
  if (secret.isDetached())
    std::memset(secret.data(), 0, static_cast<std::size_t>(secret.size()));
  secret.clear();
}

QString ReadPasswordFile(const QString& path, QString& error)
{
  QFile file(path);
  // Unbuffered: no copy of the password stays behind in a read buffer.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
    error = QStringLiteral("password-file %1: %2").arg(path, file.errorString());
    return QString();
  }
  QByteArray line = file.readLine(kPasswordBytes);
  qsizetype end = line.size();
  while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r'))
    --end;
  QString password = QString::fromUtf8(line.constData(), end);
  WipeSecret(line);
  if (password.isEmpty())
    error = QStringLiteral("password-file %1: the first line is empty").arg(path);
  return password;
}

} // namespace aolclient
