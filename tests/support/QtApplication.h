#pragma once

// The test programs' Qt application: one for a whole run of a program.

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

/**
 * The QApplication of a widget test program (the folders tests/CMakeLists.txt names), made before
 * the first test and destroyed after the last, on the offscreen platform unless the caller chose
 * another. The test main registers it.
 */
class QtApplication final : public ::testing::Environment {
public:
  void SetUp() override;
  void TearDown() override;

private:
  // QApplication keeps argc and argv for its whole life.
  int m_argc = 1;
  char m_name[16] = "tests";
  char* m_argv[2] = {m_name, nullptr};
  std::unique_ptr<QApplication> m_app;
};

/**
 * Makes the program's QCoreApplication, once, for a test that runs the real Qt event loop, unless
 * an application exists already; it lives until the program ends.
 */
void EnsureCoreApplication();
