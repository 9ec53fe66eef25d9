// The main of every test program, compiled into each: TUNZEL_TEST_WIDGETS says whether the program
// tests widgets and needs a QApplication for its whole run.

#include "support/QtApplication.h"
#include "system/diagnostics/ReportOnce.h"

#include <gtest/gtest.h>

namespace {

/**
 * Each test starts with no failure reported yet, as in a process of its own, so that a test that
 * expects a report finds it however many tests ran before it in this process (--gtest_repeat, or a
 * whole program run without ctest).
 */
class FreshReports final : public ::testing::EmptyTestEventListener {
public:
  void OnTestStart(const ::testing::TestInfo& /*test*/) override { platform::ForgetReports(); }
};

} // namespace

int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshReports);
  if (TUNZEL_TEST_WIDGETS)
    ::testing::AddGlobalTestEnvironment(new QtApplication);
  return RUN_ALL_TESTS();
}
