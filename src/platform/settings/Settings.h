#pragma once

#include <QString>

namespace platform {

/**
 * The per-user store of text values by application, section and key: an INI file, one group per
 * section. Every read goes to the file, so a value that could not be written is never reported as
 * stored. A file that cannot be parsed reads as empty.
 */
class Settings {
public:
  /** `file`: the INI file, normally $XDG_CONFIG_HOME/tunzel/tunzel.ini. */
  explicit Settings(QString file);

  /** The default place of the store for application "tunzel". */
  static QString DefaultFile();

  QString GetSetting(const QString& appName, const QString& section, const QString& key,
                     const QString& defaultValue = {}) const;
  /** Writes the value through to the file; false (and the old value kept) when that fails. */
  bool SaveSetting(const QString& appName, const QString& section, const QString& key, const QString& value);

  /** A program-wide option of the top of the file (homepage, codepage), or `defaultValue`. */
  QString Option(const QString& key, const QString& defaultValue = {}) const;

  const QString& File() const { return m_file; }

private:
  QString m_file;
};

} // namespace platform
