#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace platform {

/**
 * The text of a settings file in the INI format that QSettings writes: "[section]" lines, then
 * "key=value" lines; keys before any section, or in "[General]", are the file's top level. Values
 * are read and written as QSettings reads and writes text (quotes, backslash escapes, "@@" for a
 * leading "@"), so a file of either stays readable by both.
 *
 * A line that cannot be read (no "=", a broken section header, bytes that are not UTF-8), and every
 * line under a section header that cannot be read, is left out of what is read. Changing a value
 * changes its own line only: every other readable line, comments included, is written back as it
 * was, and the unreadable ones are dropped.
 */
class IniFile {
public:
  explicit IniFile(const QByteArray& bytes);

  /** The text of `key` in `section` (empty: the top level); the last one counts. Nothing when absent. */
  std::optional<QString> Value(const QString& section, const QString& key) const;
  void SetValue(const QString& section, const QString& key, const QString& value);

  /** The file's bytes, with the changes made. */
  QByteArray Bytes() const;

  /** How many lines could not be read, and the number (from 1) of the first. */
  int UnreadableLines() const { return m_unreadable; }
  int FirstUnreadableLine() const { return m_firstUnreadable; }

private:
  enum class Kind { Other, Section, Entry };
  struct Line {
    Kind kind = Kind::Other;
    QByteArray bytes;
    QString section; // the section of an entry, or the one a section line opens
    QString key;
    std::optional<QString> value;
  };

  /**
   * Reads `line` under `section`, which a section line changes, as `sectionReadable` does: whether
   * the last section header could be read. False when the line cannot be read.
   */
  static bool Read(Line& line, QString& section, bool& sectionReadable);

  std::vector<Line> m_lines;
  bool m_byteOrderMark = false;
  int m_unreadable = 0;
  int m_firstUnreadable = 0;
};

} // namespace platform
