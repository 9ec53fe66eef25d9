// Replays the committed fuzz corpus: every file under fuzz/corpus runs through every fuzz target,
// with the sanitizers of the test build watching. A target's broken invariant is a test failure.

#include "../../fuzz/FuzzTarget.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <string>
#include <vector>

namespace fuzz {

std::map<std::string, Target>& Targets()
{
  static std::map<std::string, Target> targets;
  return targets;
}

bool Register(const char* name, Target target)
{
  Targets()[name] = target;
  return true;
}

void Fail(const char* file, int line, const std::string& what) { ADD_FAILURE_AT(file, line) << what; }

} // namespace fuzz

namespace {

const QString kCorpus = QStringLiteral(TUNZEL_SOURCE_DIR "/fuzz/corpus");

std::vector<std::string> TargetNames()
{
  std::vector<std::string> names;
  for (const auto& [name, target] : fuzz::Targets())
    names.push_back(name);
  return names;
}

QStringList CorpusFiles(const QString& folder)
{
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    files << it.next();
  files.sort();
  return files;
}

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, EveryFileRunsThroughTheTarget)
{
  const fuzz::Target target = fuzz::Targets().at(GetParam());
  // Each target keeps its own inputs; they are the ones worth keeping.
  ASSERT_FALSE(CorpusFiles(kCorpus + u'/' + QString::fromStdString(GetParam())).isEmpty())
      << "no corpus for " << GetParam();
  for (const QString& path : CorpusFiles(kCorpus)) {
    SCOPED_TRACE(path.toStdString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(target(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())),
              0);
  }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Corpus, ::testing::ValuesIn(TargetNames()),
                         [](const ::testing::TestParamInfo<std::string>& param) { return param.param; });

} // namespace
