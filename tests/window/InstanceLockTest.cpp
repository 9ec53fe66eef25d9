/*
 * Checks where InstanceLock puts its lock file and what TryLock answers when the lock is free,
 * held or impossible to make. Each test points XDG_RUNTIME_DIR, XDG_CACHE_HOME or TMPDIR into a
 * scratch folder through EnvironmentVariable and then asks InstanceLock, which picks its folder by
 * them. The variables belong to the whole process, so the guards put the old values back when they
 * go out of scope.
 */
#include "form/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

/** Sets an environment variable (or removes it, with a null value) for the life of the object. */
class EnvironmentVariable {
public:
  // The old value is read by the initialisers, before the body changes it. A null value removes
  // the variable, while an empty but non-null one would set it to nothing.
  EnvironmentVariable(const char* name, const QString& value)
      : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
  {
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, QFile::encodeName(value));
  }
  ~EnvironmentVariable()
  {
    if (m_had)
      qputenv(m_name, m_old);
    else
      qunsetenv(m_name);
  }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* m_name;
  QByteArray m_old;
  // Tells a variable that was unset from one set to an empty value, as m_old is empty for both.
  bool m_had;
};

mode_t Mode(const QString& path)
{
  struct stat st {};
  // The mask keeps the sticky and set-id bits as well, so a comparison with 0700 also demands that
  // none of them is set. A path that cannot be read gives 0.
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

/** A user's folders in a scratch folder, with a lock planted in the temporary folder as another user could. */
class InstanceLockTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(scratch.isValid());
    ASSERT_TRUE(QDir().mkpath(Temp()));
    // The lock of a process that runs (this one), in the form the lock files take.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    // The file closes when SetUp returns, so its content is written out before the test body
    // starts.
    QFile planted(Temp() + QStringLiteral("/tunzel.lock"));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write(QByteArray::number(::getpid()) + "\ntunzel\n" + host + "\n");
  }

  QString Temp() const { return scratch.path() + QStringLiteral("/tmp"); }
  QString Cache() const { return scratch.path() + QStringLiteral("/cache"); }

  QTemporaryDir scratch;
};

TEST_F(InstanceLockTest, WithoutARuntimeFolderTheLockGoesIntoAFolderOfTheUsersCacheForHimAlone)
{
  EnvironmentVariable runtime("XDG_RUNTIME_DIR", QString());
  EnvironmentVariable cache("XDG_CACHE_HOME", Cache());
  EnvironmentVariable temp("TMPDIR", Temp());
  InstanceLock lock;
  EXPECT_EQ(lock.Dir(), Cache() + QStringLiteral("/tunzel"));
  EXPECT_TRUE(lock.TryLock()) << "the lock planted in the temporary folder is not tunzel's";
  EXPECT_TRUE(QFile::exists(Cache() + QStringLiteral("/tunzel/tunzel.lock")));
  EXPECT_EQ(Mode(Cache() + QStringLiteral("/tunzel")), 0700u);

  // The first lock is still in scope and holds the file, so this one is refused even within the
  // same process.
  InstanceLock second;
  EXPECT_FALSE(second.TryLock()) << "a lock held by a running tunzel keeps a second one out";
}

TEST_F(InstanceLockTest, ARuntimeFolderOthersCanWriteIsNotUsed)
{
  const QString shared = scratch.path() + QStringLiteral("/shared");
  ASSERT_TRUE(QDir().mkpath(shared));
  // The modes are set with chmod because those of a newly made folder depend on the umask. 01777
  // is what a shared temporary folder has: anyone may write, and the sticky bit does not make it
  // acceptable.
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
  const QString own = scratch.path() + QStringLiteral("/own");
  ASSERT_TRUE(QDir().mkpath(own));
  ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0700), 0);
  EnvironmentVariable cache("XDG_CACHE_HOME", Cache());
  const struct {
    QString runtime;
    QString folder;
  } cases[] = {
      {own, own},
      {shared, Cache() + QStringLiteral("/tunzel")},
      {QStringLiteral("relative/folder"), Cache() + QStringLiteral("/tunzel")},
      {scratch.path() + QStringLiteral("/missing"), Cache() + QStringLiteral("/tunzel")},
  };
  for (const auto& c : cases) {
    // Made anew in each round, so the variable is restored before the next case. Folder() has to
    // read it at each call for the cases to differ.
    EnvironmentVariable runtime("XDG_RUNTIME_DIR", c.runtime);
    EXPECT_EQ(InstanceLock::Folder(), c.folder) << c.runtime.toStdString();
  }
}

TEST_F(InstanceLockTest, ALockThatCannotBeTakenIsSaidAndTunzelRunsOn)
{
  // A cache "folder" that is a file: nothing can be made under it, whoever runs the test.
  QFile file(Cache());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  EnvironmentVariable runtime("XDG_RUNTIME_DIR", QString());
  EnvironmentVariable cache("XDG_CACHE_HOME", Cache());
  QString why;
  EXPECT_EQ(InstanceLock::Folder(&why), QString());
  EXPECT_FALSE(why.isEmpty());

  InstanceLock lock;
  ::testing::internal::CaptureStderr();
  // True here means that the program may run, not that it holds a lock: with no folder for the
  // file, TryLock reports the reason on stderr and lets the start go on.
  EXPECT_TRUE(lock.TryLock());
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("the one-instance lock cannot be taken"), std::string::npos) << said;
  EXPECT_NE(said.find(Cache().toStdString()), std::string::npos) << said;
}

} // namespace
