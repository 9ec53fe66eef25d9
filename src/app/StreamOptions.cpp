#include "app/StreamOptions.h"

#include "platform/settings/Settings.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstdio>

#include <sys/stat.h>

namespace {

/** The bit rates of MPEG-1 Layer III from 64 kbit/s up. */
constexpr std::array kBitrates{64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int kDefaultBitrate = 128;

bool ReadPassword(const QString& path, std::string& password, QString& error)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("stream-password-file %1: %2").arg(path, file.errorString());
    return false;
  }
  struct stat st {};
  if (::fstat(file.handle(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    std::fprintf(stderr, "tunzel: warning: others can read the stream password file %s (chmod 600 it)\n",
                 qPrintable(path));
  QByteArray line = file.readLine(64 * 1024);
  while (line.endsWith('\n') || line.endsWith('\r'))
    line.chop(1);
  if (line.isEmpty()) {
    error = QStringLiteral("stream-password-file %1: the first line is empty").arg(path);
    return false;
  }
  password = line.toStdString();
  return true;
}

bool IsPlainUrl(const QString& url)
{
  if (!url.startsWith(QStringLiteral("http://")) && !url.startsWith(QStringLiteral("https://")))
    return false;
  for (const QChar c : url)
    if (c.isSpace() || c.category() == QChar::Other_Control)
      return false;
  return true;
}

} // namespace

StreamChoice StreamChoiceFromSettings(const platform::Settings& settings)
{
  StreamChoice choice;
  choice.url = settings.Option(QStringLiteral("stream"));
  choice.bitrate = settings.Option(QStringLiteral("stream-bitrate"));
  choice.passwordFile = settings.Option(QStringLiteral("stream-password-file"));
  choice.publicUrl = settings.Option(QStringLiteral("stream-public-url"));
  choice.caFile = settings.Option(QStringLiteral("ca-file"));
  return choice;
}

std::optional<StreamSetup> MakeStreamSetup(const StreamChoice& choice, QString& error)
{
  StreamSetup setup;
  const std::optional<stream::StreamTarget> target = stream::ParseStreamUrl(choice.url, error);
  if (!target)
    return std::nullopt;
  setup.config.target = *target;

  setup.config.kbps = kDefaultBitrate;
  if (!choice.bitrate.trimmed().isEmpty()) {
    bool ok = false;
    const int kbps = choice.bitrate.trimmed().toInt(&ok);
    if (!ok || std::find(kBitrates.begin(), kBitrates.end(), kbps) == kBitrates.end()) {
      error = QStringLiteral("stream-bitrate '%1': one of 64, 80, 96, 112, 128, 160, 192, 224, 256, 320")
                  .arg(choice.bitrate);
      return std::nullopt;
    }
    setup.config.kbps = kbps;
  }

  if (!choice.caFile.isEmpty()) {
    QFile file(choice.caFile);
    if (!file.open(QIODevice::ReadOnly)) {
      error = QStringLiteral("ca-file %1: %2").arg(choice.caFile, file.errorString());
      return std::nullopt;
    }
    setup.config.caFile = QFile::encodeName(choice.caFile).toStdString();
  }

  if (!choice.passwordFile.isEmpty()) {
    if (!ReadPassword(choice.passwordFile, setup.config.password, error))
      return std::nullopt;
  } else {
    setup.config.password = qEnvironmentVariable(kStreamPasswordVariable).toStdString();
    if (setup.config.password.empty()) {
      error = QStringLiteral("the stream needs the server's source password: --stream-password-file FILE, or %1")
                  .arg(QString::fromLatin1(kStreamPasswordVariable));
      return std::nullopt;
    }
  }

  setup.listenUrl = choice.publicUrl.isEmpty() ? stream::ListenerUrl(*target) : choice.publicUrl;
  if (!IsPlainUrl(setup.listenUrl)) {
    error = QStringLiteral("stream-public-url '%1': an http:// or https:// address without blanks")
                .arg(setup.listenUrl);
    return std::nullopt;
  }
  return setup;
}
