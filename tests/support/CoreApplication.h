#pragma once

#include <QCoreApplication>

/**
 * Makes the test program's QCoreApplication, once, for tests that run the real Qt event loop; it
 * lives until the program ends.
 */
inline void EnsureCoreApplication()
{
  static int argc = 1;
  static char name[] = "tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance())
    new QCoreApplication(argc, argv);
}
