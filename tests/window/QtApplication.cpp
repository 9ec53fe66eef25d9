// The panel's tests need a QApplication; this program makes one before its first test runs.

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class QtApplication final : public ::testing::Environment {
public:
  void SetUp() override
  {
    if (QApplication::instance() == nullptr)
      m_app = std::make_unique<QApplication>(m_argc, m_argv);
  }
  void TearDown() override { m_app.reset(); }

private:
  int m_argc = 1;
  char m_name[16] = "tests_window";
  char* m_argv[2] = {m_name, nullptr};
  std::unique_ptr<QApplication> m_app;
};

[[maybe_unused]] ::testing::Environment* const g_qtApplication =
    ::testing::AddGlobalTestEnvironment(new QtApplication);

} // namespace
