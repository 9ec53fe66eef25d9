/*
 * Creates the Qt application object only where none exists yet. The platform variable is set
 * first, because QApplication reads it while being constructed, and argc and argv outlive the
 * object.
 */
#include "support/QtApplication.h"

#include <QCoreApplication>

void QtApplication::SetUp()
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  if (QCoreApplication::instance() == nullptr)
    m_app = std::make_unique<QApplication>(m_argc, m_argv);
}

void QtApplication::TearDown() { m_app.reset(); }

void EnsureCoreApplication()
{
  static int argc = 1;
  static char name[] = "tests";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr)
    new QCoreApplication(argc, argv);
}
