#pragma once

#include <QString>
#include <QTemporaryDir>

/**
 * A small file system of the test's own (a tmpfs mounted on a temporary folder), which the test can
 * fill to the last byte. Mounting needs the right to mount (root, as in CI); where that is missing,
 * Mounted() is false and WhyNot() says why, for the test to skip with.
 */
class FullFileSystem {
public:
  /** `at`: the folder to mount on, made if missing; by default a temporary folder of its own. */
  explicit FullFileSystem(const QString& at = {});
  ~FullFileSystem();
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;

  bool Mounted() const { return m_mounted; }
  const QString& WhyNot() const { return m_whyNot; }
  /** The folder the file system is mounted on. */
  const QString& Path() const { return m_path; }

  /** Fills every free byte with a file of its own; true when the file system is full. */
  bool Fill();
  /** Frees what Fill took. */
  void Free();

private:
  QTemporaryDir m_folder;
  QString m_path;
  bool m_mounted = false;
  QString m_whyNot;
};
