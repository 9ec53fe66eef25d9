#include "platform/settings/Settings.h"

#include "platform/diagnostics/ReportOnce.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace platform {

namespace {

// The store holds one application's values; a value's place is "section/key" inside it.
QString KeyPath(const QString& section, const QString& key) { return section + u'/' + key; }

} // namespace

Settings::Settings(QString file) : m_file(std::move(file)) {}

QString Settings::DefaultFile()
{
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/tunzel/tunzel.ini");
}

QString Settings::GetSetting(const QString& appName, const QString& section, const QString& key,
                             const QString& defaultValue) const
{
  Q_UNUSED(appName); // the file is the application's own
  // A file that cannot be parsed reads as empty. An access error can be one of a change that was
  // not written (SaveSetting puts the old value back), and says nothing about what is read.
  const QSettings store(m_file, QSettings::IniFormat);
  if (store.status() == QSettings::FormatError)
    return defaultValue;
  const QVariant value = store.value(KeyPath(section, key));
  return value.isValid() ? value.toString() : defaultValue;
}

bool Settings::SaveSetting(const QString& appName, const QString& section, const QString& key,
                           const QString& value)
{
  Q_UNUSED(appName);
  const QString folder = QFileInfo(m_file).absolutePath();
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
  if (error) {
    ReportOnce("tunzel: mkdir(" + QFile::encodeName(folder).toStdString() + "): " + error.message() +
               "; settings are not saved");
    return false;
  }
  QSettings store(m_file, QSettings::IniFormat);
  const QString place = KeyPath(section, key);
  const QVariant previous = store.value(place);
  store.setValue(place, value);
  store.sync();
  if (store.status() == QSettings::NoError)
    return true;
  // Qt keeps a change it could not write in its in-memory copy of the file, shared by every later
  // QSettings on it, and would read it back as stored; the old value goes back in its place.
  if (previous.isValid())
    store.setValue(place, previous);
  else
    store.remove(place);
  ReportOnce("tunzel: QSettings::sync(" + QFile::encodeName(m_file).toStdString() + "): " +
             (store.status() == QSettings::AccessError ? "the file cannot be written"
                                                       : "the file is not in INI format and is left as it is") +
             "; settings are not saved");
  return false;
}

QString Settings::Option(const QString& key, const QString& defaultValue) const
{
  const QSettings store(m_file, QSettings::IniFormat);
  if (store.status() == QSettings::FormatError)
    return defaultValue;
  return store.value(key, defaultValue).toString();
}

} // namespace platform
