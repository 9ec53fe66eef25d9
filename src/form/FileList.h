#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

/**
 * File1: the songs of one directory, the files that the player plays. Lists every file whose name
 * ends in one of the player's extensions (".mp3"), in any case, hidden ones included, never a directory, in the order
 * of NameOrderKey (alphabetical without regard to case, a dot ahead of every other character); names equal but for case
 * stand in the order of their bytes, the same at every reading. The entries follow the disk only when Path is set or
 * Refresh is called. Each name keeps its bytes on
 * disk (platform::FileNameFromNative), so that a name that is no UTF-8 opens the file listed;
 * platform::ShownFileName shows it.
 */
class FileList {
public:
  /**
   * Lists the files whose names end in one of `extensions`: lower-case ASCII, each with its dot
   * (".mp3"), as the player gives them to app/.
   */
  explicit FileList(QStringList extensions) : m_extensions(std::move(extensions)) {}

  /** The extensions of the songs, as given. */
  const QStringList& Extensions() const { return m_extensions; }
  /** The listed directory, as an absolute path without a trailing "/" (the root stays "/"). */
  const QString& Path() const { return m_path; }
  /** Lists `directory` at once; one that cannot be read lists nothing. */
  void SetPath(const QString& directory);
  /** Reads the directory again. */
  void Refresh();

  int ListCount() const { return static_cast<int>(m_entries.size()); }
  /** The file name (no directory) at `index`, or empty text outside the list. */
  QString List(int index) const;
  const QStringList& Entries() const { return m_entries; }

  /** The selected entry's index, or -1. */
  int ListIndex() const { return m_index; }
  void SetListIndex(int index);
  /** The selected entry's name, or empty text. */
  QString FileName() const { return List(m_index); }

  /** Called after the entries or the selection changed. */
  std::function<void()> onChanged;

  /** The names of the songs of `directory`, sorted as the list shows them. */
  QStringList ReadDirectory(const QString& directory) const;

private:
  void Changed();

  QStringList m_extensions;
  QString m_path;
  QStringList m_entries;
  int m_index = -1;
};
