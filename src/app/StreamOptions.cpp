#include "app/StreamOptions.h"

#include "system/diagnostics/ReportOnce.h"
#include "system/settings/Settings.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/** The bit rates of MPEG-1 Layer III from 64 kbit/s up. */
constexpr std::array kBitrates{64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int kDefaultBitrate = 128;
/** Opus's bit rates for a stereo music stream, in kbit/s: from still music to libopus's most. */
constexpr int kLeastOpusBitrate = 16;
constexpr int kMostOpusBitrate = 510;

/** The most of a password file that is read: its first line must end within it. */
constexpr std::size_t kMostRead = std::size_t{64} * 1024;

/**
 * Reads the password from the first line of `path` straight into a buffer of its own (no stream
 * buffer keeps a copy), hands it to `password` and zeroes the buffer.
 */
bool ReadPassword(const QString& path, stream::Secret& password, QString& error)
{
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = QStringLiteral("stream-password-file %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  struct stat st {};
  // As the chat network's password file is judged: one line, and the file is used all the same.
  if (::fstat(fd, &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)) != 0)
    platform::Tell("stream",
                   "warning: stream-password-file " + path.toStdString() + " can be read by other users; chmod 600 it");
  std::string content(kMostRead, '\0');
  std::size_t filled = 0;
  while (filled < content.size()) {
    const ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    filled += static_cast<std::size_t>(got);
    if (std::memchr(content.data() + filled - static_cast<std::size_t>(got), '\n', static_cast<std::size_t>(got)) !=
        nullptr)
      break;
  }
  ::close(fd);
  std::size_t end = std::min(content.find('\n'), filled);
  while (end > 0 && content[end - 1] == '\r')
    --end;
  if (end > 0)
    password = stream::Secret(content.data(), end);
  stream::WipeString(content);
  if (password.empty()) {
    error = QStringLiteral("stream-password-file %1: the first line is empty").arg(path);
    return false;
  }
  return true;
}

/**
 * The password from the environment variable, which is then zeroed where the environment holds it
 * and removed, so that neither this process nor a look at its environment finds it again.
 */
stream::Secret TakePasswordFromEnvironment()
{
  const std::size_t nameLength = std::strlen(kStreamPasswordVariable);
  stream::Secret password;
  // The walk goes on after a match, since an environment block can hold the same name twice: the
  // first value that is not empty is kept, and each match is zeroed. The variable is removed only
  // after the walk, because unsetenv shifts the entries of the array being walked.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    char* text = *entry;
    // The equals sign must follow at once, or a longer name that begins the same way would match
    // too.
    if (std::strncmp(text, kStreamPasswordVariable, nameLength) != 0 || text[nameLength] != '=')
      continue;
    char* value = text + nameLength + 1;
    // Measured before the zeroing, which would make the value look empty, and used for both the
    // copy and the wipe.
    const std::size_t length = std::strlen(value);
    if (password.empty() && length > 0)
      password = stream::Secret(value, length);
    ::explicit_bzero(value, length);
  }
  ::unsetenv(kStreamPasswordVariable);
  return password;
}

/** The most characters of a station's name, genre or description. */
constexpr qsizetype kMostStationText = 200;

/**
 * Checks one of the station's texts, which go to the server in the source's request head: no
 * control character (a line break would end the header), not too long.
 */
bool CheckStationText(const QString& key, const QString& text, std::string& out, QString& error)
{
  const bool control = std::ranges::any_of(text, [](QChar c) {
    return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
  });
  if (control || text.size() > kMostStationText) {
    error =
        QStringLiteral("%1: at most %2 characters, none of them a control character").arg(key).arg(kMostStationText);
    return false;
  }
  out = text.trimmed().toStdString();
  return true;
}

bool IsPlainUrl(const QString& url)
{
  if (!url.startsWith(QStringLiteral("http://")) && !url.startsWith(QStringLiteral("https://")))
    return false;
  return std::ranges::none_of(url, [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; });
}

/** The stream's codec into `config`: "mp3" or "opus", in any case; MP3 when not given. */
bool SetCodec(const QString& codec, stream::StreamConfig& config, QString& error)
{
  const QString name = codec.trimmed().toLower();
  if (name.isEmpty() || name == u"mp3") {
    config.codec = stream::StreamCodec::Mp3;
  } else if (name == u"opus") {
    config.codec = stream::StreamCodec::Opus;
  } else {
    error = QStringLiteral("stream-codec '%1': mp3 or opus").arg(codec);
    return false;
  }
  return true;
}

/**
 * The stream's bit rate into `config`, 128 when not given: for MP3 one of MPEG-1 Layer III's from
 * 64 kbit/s up, for Opus a whole number within what libopus makes of stereo music.
 */
bool SetBitrate(const QString& bitrate, stream::StreamConfig& config, QString& error)
{
  config.kbps = kDefaultBitrate;
  if (bitrate.trimmed().isEmpty())
    return true;
  bool ok = false;
  const int kbps = bitrate.trimmed().toInt(&ok);
  if (config.codec == stream::StreamCodec::Opus) {
    if (!ok || kbps < kLeastOpusBitrate || kbps > kMostOpusBitrate) {
      error = QStringLiteral("stream-bitrate '%1': for Opus, a whole number from %2 to %3")
                  .arg(bitrate)
                  .arg(kLeastOpusBitrate)
                  .arg(kMostOpusBitrate);
      return false;
    }
    config.kbps = kbps;
    return true;
  }
  if (!ok || std::find(kBitrates.begin(), kBitrates.end(), kbps) == kBitrates.end()) {
    error = QStringLiteral("stream-bitrate '%1': one of 64, 80, 96, 112, 128, 160, 192, 224, 256, 320").arg(bitrate);
    return false;
  }
  config.kbps = kbps;
  return true;
}

/** The CA certificates' file into `config`, if one is given and it can be opened. */
bool SetCaFile(const QString& caFile, stream::StreamConfig& config, QString& error)
{
  if (caFile.isEmpty())
    return true;
  QFile file(caFile);
  if (!file.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("ca-file %1: %2").arg(caFile, file.errorString());
    return false;
  }
  config.caFile = QFile::encodeName(caFile).toStdString();
  return true;
}

/**
 * The source password into `config`: from the first line of `passwordFile` when one is given, or
 * else taken from the environment variable; an error when neither gives one.
 */
bool SetPassword(const QString& passwordFile, stream::StreamConfig& config, QString& error)
{
  if (!passwordFile.isEmpty())
    return ReadPassword(passwordFile, config.password, error);
  config.password = TakePasswordFromEnvironment();
  if (config.password.empty()) {
    error = QStringLiteral("the stream needs the server's source password: --stream-password-file FILE, or %1")
                .arg(QString::fromLatin1(kStreamPasswordVariable));
    return false;
  }
  return true;
}

/** The station's name, genre, description, web page and listing, checked, into `config`. */
bool SetStation(const StreamChoice& choice, stream::StreamConfig& config, QString& error)
{
  if (!CheckStationText(QStringLiteral("stream-name"), choice.name, config.name, error) ||
      !CheckStationText(QStringLiteral("stream-genre"), choice.genre, config.genre, error) ||
      !CheckStationText(QStringLiteral("stream-description"), choice.description, config.description, error))
    return false;
  if (config.name.empty())
    config.name = "tunzel";
  if (!choice.stationUrl.isEmpty()) {
    if (!IsPlainUrl(choice.stationUrl) || choice.stationUrl.size() > kMostStationText) {
      error = QStringLiteral("stream-url '%1': an http:// or https:// address without blanks").arg(choice.stationUrl);
      return false;
    }
    config.url = choice.stationUrl.toStdString();
  }
  const QString listed = choice.listed.trimmed().toLower();
  if (listed == u"1" || listed == u"true" || listed == u"yes" || listed == u"on") {
    config.listed = true;
  } else if (!listed.isEmpty() && listed != u"0" && listed != u"false" && listed != u"no" && listed != u"off") {
    error = QStringLiteral("stream-public '%1': yes or no").arg(choice.listed);
    return false;
  }
  return true;
}

} // namespace

StreamChoice StreamChoiceFromSettings(const platform::Settings& settings)
{
  StreamChoice choice;
  choice.url = settings.Option(QStringLiteral("stream"));
  choice.bitrate = settings.Option(QStringLiteral("stream-bitrate"));
  choice.codec = settings.Option(QStringLiteral("stream-codec"));
  choice.passwordFile = settings.Option(QStringLiteral("stream-password-file"));
  choice.publicUrl = settings.Option(QStringLiteral("stream-public-url"));
  choice.caFile = settings.Option(QStringLiteral("ca-file"));
  choice.name = settings.Option(QStringLiteral("stream-name"));
  choice.genre = settings.Option(QStringLiteral("stream-genre"));
  choice.description = settings.Option(QStringLiteral("stream-description"));
  choice.stationUrl = settings.Option(QStringLiteral("stream-url"));
  choice.listed = settings.Option(QStringLiteral("stream-public"));
  return choice;
}

StreamCommandLine::StreamCommandLine()
    : url(QStringLiteral("stream"),
          QStringLiteral("Stream what plays to the Icecast mount icecast[s]://HOST[:PORT]/MOUNT."),
          QStringLiteral("URL")),
      bitrate(QStringLiteral("stream-bitrate"),
              QStringLiteral("The stream's bit rate: MP3 64 to 320 kbit/s, Opus 16 to 510 (128)."),
              QStringLiteral("KBPS")),
      codec(QStringLiteral("stream-codec"), QStringLiteral("The stream's codec: mp3 (the default) or opus (Ogg Opus)."),
            QStringLiteral("CODEC")),
      passwordFile(QStringLiteral("stream-password-file"),
                   QStringLiteral("Read the Icecast source password from FILE (or TUNZEL_STREAM_PASSWORD)."),
                   QStringLiteral("FILE")),
      publicUrl(QStringLiteral("stream-public-url"),
                QStringLiteral("The address .listen gives listeners (http://HOST:PORT/MOUNT)."), QStringLiteral("URL")),
      name(QStringLiteral("stream-name"), QStringLiteral("The station's name, the title while nothing plays (tunzel)."),
           QStringLiteral("NAME")),
      genre(QStringLiteral("stream-genre"), QStringLiteral("The station's genre."), QStringLiteral("GENRE")),
      description(QStringLiteral("stream-description"), QStringLiteral("The station's description."),
                  QStringLiteral("TEXT")),
      stationUrl(QStringLiteral("stream-url"), QStringLiteral("The station's web page (http:// or https://)."),
                 QStringLiteral("URL")),
      listed(QStringLiteral("stream-public"),
             QStringLiteral("List the stream on public directories (unlisted without it)."))
{
}

void StreamCommandLine::AddTo(QCommandLineParser& parser) const
{
  parser.addOptions({url, bitrate, codec, passwordFile, publicUrl, name, genre, description, stationUrl, listed});
}

StreamChoice StreamCommandLine::Choice(const QCommandLineParser& parser, const platform::Settings& settings) const
{
  StreamChoice choice = StreamChoiceFromSettings(settings);
  const std::pair<const QCommandLineOption*, QString*> given[] = {{&url, &choice.url},
                                                                  {&bitrate, &choice.bitrate},
                                                                  {&codec, &choice.codec},
                                                                  {&passwordFile, &choice.passwordFile},
                                                                  {&publicUrl, &choice.publicUrl},
                                                                  {&name, &choice.name},
                                                                  {&genre, &choice.genre},
                                                                  {&description, &choice.description},
                                                                  {&stationUrl, &choice.stationUrl}};
  for (const auto& [option, value] : given)
    if (parser.isSet(*option))
      *value = parser.value(*option);
  if (parser.isSet(listed))
    choice.listed = QStringLiteral("yes");
  return choice;
}

bool StreamCommandLine::SetUp(const QCommandLineParser& parser, const QCommandLineOption& caFile,
                              const platform::Settings& settings, std::optional<StreamSetup>& stream,
                              QString& error) const
{
  StreamChoice choice = Choice(parser, settings);
  if (parser.isSet(caFile))
    choice.caFile = parser.value(caFile);
  // Having no address is a success without a stream; the other stream values are then not checked.
  if (choice.url.isEmpty())
    return true;
  stream = MakeStreamSetup(choice, error);
  return stream.has_value();
}

std::optional<StreamSetup> MakeStreamSetup(const StreamChoice& choice, QString& error)
{
  StreamSetup setup;
  const std::optional<stream::StreamTarget> target = stream::ParseStreamUrl(choice.url, error);
  if (!target)
    return std::nullopt;
  setup.config.target = *target;

  if (!SetCodec(choice.codec, setup.config, error) || !SetBitrate(choice.bitrate, setup.config, error) ||
      !SetCaFile(choice.caFile, setup.config, error) || !SetPassword(choice.passwordFile, setup.config, error))
    return std::nullopt;

  // As the chat network's password is judged: one line when it would go readable on the way, and it
  // is used all the same.
  if (!target->tls)
    platform::Tell("stream", "warning: the stream's source password goes to " + target->host.toStdString() +
                                 " without TLS, readable on the way; icecasts:// protects it");

  if (!SetStation(choice, setup.config, error))
    return std::nullopt;

  setup.listenUrl = choice.publicUrl.isEmpty() ? stream::ListenerUrl(*target) : choice.publicUrl;
  if (!IsPlainUrl(setup.listenUrl)) {
    error =
        QStringLiteral("stream-public-url '%1': an http:// or https:// address without blanks").arg(setup.listenUrl);
    return std::nullopt;
  }
  return setup;
}
