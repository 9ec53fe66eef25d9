#include "platform/settings/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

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
  QSettings store(m_file, QSettings::IniFormat);
  if (store.status() != QSettings::NoError)
    return defaultValue;
  const QVariant value = store.value(KeyPath(section, key));
  return value.isValid() ? value.toString() : defaultValue;
}

bool Settings::SaveSetting(const QString& appName, const QString& section, const QString& key,
                           const QString& value)
{
  Q_UNUSED(appName);
  QDir().mkpath(QFileInfo(m_file).absolutePath());
  QSettings store(m_file, QSettings::IniFormat);
  store.setValue(KeyPath(section, key), value);
  store.sync();
  return store.status() == QSettings::NoError;
}

QString Settings::Option(const QString& key, const QString& defaultValue) const
{
  QSettings store(m_file, QSettings::IniFormat);
  if (store.status() != QSettings::NoError)
    return defaultValue;
  return store.value(key, defaultValue).toString();
}

} // namespace platform
