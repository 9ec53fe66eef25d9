#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

/** The real tunzel binary run in its console, with a home of its own (settings, lock, music). */
class Console {
public:
  Console();

  /** Runs tunzel with `arguments`, feeds `script` to its standard input and waits for it to end. */
  void Run(const QStringList& script, const QStringList& arguments = {});

  /** A folder inside the console's home, made on demand. */
  QString Folder(const QString& name) const;

  QStringList out; // lines of standard output
  QString err;     // standard error
  int exitCode = -1;
  bool finished = false;
  QProcessEnvironment environment;

private:
  QTemporaryDir m_home;
};
