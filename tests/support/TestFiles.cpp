/*
 * Puts a test's input on disk; a failed open or a short write marks the test failed, yet the path
 * comes back either way.
 */
#include "support/TestFiles.h"

#include <QFile>

#include <gtest/gtest.h>

QString WriteTestFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
    ADD_FAILURE() << "cannot write " << path.toStdString();
  return path;
}
