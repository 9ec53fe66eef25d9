/*
 * Makes empty files and folders in list order, so a file in a subfolder needs that folder, ending
 * in '/', named before it.
 */
#include "support/TunzelParts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

void MakeFiles(const QString& dir, const QStringList& files)
{
  QDir().mkpath(dir);
  for (const QString& name : files) {
    QFile file(dir + u'/' + name);
    if (name.endsWith(u'/'))
      QDir().mkpath(dir + u'/' + name);
    else if (!file.open(QIODevice::WriteOnly))
      ADD_FAILURE() << "cannot make " << file.fileName().toStdString();
  }
}
