#include "system/settings/Settings.h"

#include "system/diagnostics/ReportOnce.h"
#include "system/settings/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A settings file holds a few hundred bytes; a larger one than this is no settings file, and every
// read of it would hold the program up.
constexpr qsizetype kLargestFile = 1 << 20;

/** The status line of a save that failed, before the reason. */
const QString kNotSaved = QStringLiteral("settings not saved: ");

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

/** Closes a descriptor with its owner. */
class Descriptor {
public:
  explicit Descriptor(int fd) : m_fd(fd) {}
  ~Descriptor()
  {
    if (m_fd >= 0)
      ::close(m_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_fd; }

private:
  int m_fd;
};

/**
 * The bytes of the store: empty when there is none yet; nothing when there is one that cannot or
 * must not be read. The open never waits (a FIFO would wait for a writer for ever) and the kind of
 * file is taken from the opened descriptor.
 */
std::optional<QByteArray> ReadStore(const QString& file)
{
  const std::string refused = "settings are read as empty and not saved";
  const Descriptor fd(::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      return QByteArray();
    ReportOnce("settings", "open(" + Native(file) + ")", std::strerror(errno), refused);
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    ReportOnce("settings", "fstat(" + Native(file) + ")", std::strerror(errno), refused);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    ReportOnce("settings", Native(file), "not a regular file", refused);
    return std::nullopt;
  }
  QByteArray bytes;
  char chunk[16384];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      ReportOnce("settings", "read(" + Native(file) + ")", std::strerror(errno), refused);
      return std::nullopt;
    }
    if (got == 0)
      return bytes;
    bytes.append(chunk, got);
    if (bytes.size() > kLargestFile) {
      ReportOnce("settings", Native(file), "larger than a settings file can be: 1 MiB", refused);
      return std::nullopt;
    }
  }
}

/** The store as read now; nothing when it cannot be read. */
std::optional<IniFile> ReadIni(const QString& file)
{
  const std::optional<QByteArray> bytes = ReadStore(file);
  if (!bytes)
    return std::nullopt;
  IniFile ini(*bytes);
  if (ini.UnreadableLines() > 0)
    ReportOnce("settings", Native(file) + ": line " + std::to_string(ini.FirstUnreadableLine()) + " cannot be read", {},
               "the file is left as it is until a setting changes");
  return ini;
}

} // namespace

Settings::Settings(QString file) : m_file(std::move(file)) {}

QString Settings::DefaultFile()
{
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tunzel/tunzel.ini");
}

QString Settings::GetSetting(const QString& appName, const QString& section, const QString& key,
                             const QString& defaultValue) const
{
  Q_UNUSED(appName); // the file is the application's own
  const std::optional<IniFile> ini = ReadIni(m_file);
  return ini ? ini->Value(section, key).value_or(defaultValue) : defaultValue;
}

bool Settings::SaveSetting(const QString& appName, const QString& section, const QString& key, const QString& value)
{
  Q_UNUSED(appName);
  const QString folder = QFileInfo(m_file).absolutePath();
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
  if (error) {
    ReportOnce("settings", "mkdir(" + QFile::encodeName(folder).toStdString() + ")", error.message(),
               "settings are not saved");
    Notice(kNotSaved + QString::fromStdString(error.message()));
    return false;
  }
  std::optional<IniFile> ini = ReadIni(m_file);
  if (!ini)
    return false; // a store that cannot be read is never replaced: what it holds would be lost
  if (ini->Value(section, key) == value)
    return true; // nothing changes, and the file stays as it is
  ini->SetValue(section, key, value);
  const QByteArray bytes = ini->Bytes();
  // The new file takes the old one's place whole, or not at all; a folder that cannot be written
  // to leaves the old file as it is, and so does a file its owner made read-only.
  // (Opening it for writing asks exactly what its mode allows, and changes nothing in it.)
  const QByteArray native = QFile::encodeName(m_file);
  if (const Descriptor probe(::open(native.constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
      probe.get() < 0 && errno != ENOENT) {
    const QString why = QString::fromLocal8Bit(std::strerror(errno));
    ReportOnce("settings", "open(" + Native(m_file) + ")", why.toStdString(), "settings are not saved");
    Notice(kNotSaved + why);
    return false;
  }
  // Written unbuffered, so that a write the file system refuses (a full disk) fails at the call that
  // made it: a buffered write can fail unseen, and the commit would then put an empty or cut-off
  // file in the old one's place. On any failure the new file is thrown away and the old one stays.
  QSaveFile save(m_file);
  save.setDirectWriteFallback(false);
  const auto fail = [&](const char* call) {
    const QString why = save.errorString();
    save.cancelWriting();
    save.commit(); // throws the new file away; the old one is untouched
    ReportOnce("settings", std::string(call) + "(" + Native(m_file) + ")", why.toStdString(), "settings are not saved");
    Notice(kNotSaved + why);
    return false;
  };
  if (!save.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    return fail("open");
  for (qsizetype done = 0; done < bytes.size();) {
    const qint64 wrote = save.write(bytes.constData() + done, bytes.size() - done);
    if (wrote <= 0)
      return fail("write");
    done += wrote;
  }
  if (!save.flush())
    return fail("write");
  if (!save.commit()) {
    ReportOnce("settings", "rename(" + Native(m_file) + ")", save.errorString().toStdString(),
               "settings are not saved");
    Notice(kNotSaved + save.errorString());
    return false;
  }
  Notice(QString());
  if (ini->UnreadableLines() > 0)
    ReportOnce("settings",
               Native(m_file) + ": the " + std::to_string(ini->UnreadableLines()) +
                   " lines that could not be read are left out",
               {}, "written with the new setting");
  return true;
}

void Settings::SetNoticeHandler(std::function<void(const QString& notice)> handler) { m_onNotice = std::move(handler); }

void Settings::Notice(const QString& notice)
{
  if (notice == m_notice)
    return;
  m_notice = notice;
  if (m_onNotice)
    m_onNotice(notice);
}

QString Settings::Option(const QString& key, const QString& defaultValue) const
{
  const std::optional<IniFile> ini = ReadIni(m_file);
  return ini ? ini->Value(QString(), key).value_or(defaultValue) : defaultValue;
}

} // namespace platform
