#pragma once

#include <QString>

#include <functional>

namespace platform {

/**
 * The per-user store of text values by application, section and key: an INI file, one group per
 * section, in QSettings' format. Every read goes to the file, so a value that could not be written
 * is never reported as stored. Only a regular file is read, and none larger than a settings file
 * can be; of a file with lines that cannot be read, the rest is read, and the file is left byte for
 * byte as it is until a value changes.
 */
class Settings {
public:
  /** `file`: the INI file, normally $XDG_CONFIG_HOME/tunzel/tunzel.ini. */
  explicit Settings(QString file);

  /** The default place of the store for application "tunzel". */
  static QString DefaultFile();

  QString GetSetting(const QString& appName, const QString& section, const QString& key,
                     const QString& defaultValue = {}) const;
  /**
   * Writes the value through to the file, which is replaced whole, keeping every other line that can
   * be read; false (and the old file kept) when that fails. A value that does not change writes nothing.
   */
  bool SaveSetting(const QString& appName, const QString& section, const QString& key, const QString& value);

  /** A program-wide option of the top of the file (homepage, codepage), or `defaultValue`. */
  QString Option(const QString& key, const QString& defaultValue = {}) const;

  const QString& File() const { return m_file; }

  /**
   * `handler` is told, on the calling thread, the line a status bar shows about the store: why the
   * last save failed, said once for as long as saves fail the same way; an empty line when a save
   * succeeds again.
   */
  void SetNoticeHandler(std::function<void(const QString& notice)> handler);

private:
  void Notice(const QString& notice);

  QString m_file;
  std::function<void(const QString&)> m_onNotice;
  QString m_notice;
};

} // namespace platform
