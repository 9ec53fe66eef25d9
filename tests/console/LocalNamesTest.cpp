/*
 * Checks which names the client accepts for itself and for a local room. Names given as options go
 * through the whole program in a Console, where a bad one stops the start and a good one must sign
 * on and answer. The last test uses a World instead, to sign a running client off and on again
 * with a name that is refused.
 */
#include "support/Console.h"
#include "support/World.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

struct NameCase {
  const char* name;
  const char16_t* option;
  const char16_t* value;
  const char* error;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ALocalRoomName : public ::testing::TestWithParam<NameCase> {};

// A refusal must leave standard output empty and exit with status 2. Splitting without empty parts
// drops the piece after the final line feed, so one message counts as one line.
TEST_P(ALocalRoomName, ThatTheClientWouldChangeIsRefusedAtStartInOneLine)
{
  Console console;
  console.Run({QStringLiteral(".count")},
              {QString::fromUtf16(GetParam().option), QString::fromUtf16(GetParam().value)});
  ASSERT_TRUE(console.finished);
  EXPECT_EQ(console.exitCode, 2);
  EXPECT_THAT(console.out, IsEmpty());
  const QStringList errors = console.err.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(errors.size(), 1) << console.err.toStdString();
  EXPECT_THAT(errors.first().toStdString(), HasSubstr(GetParam().error));
}

// The name generator puts these names into the test names, so they may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Console, ALocalRoomName,
    ::testing::Values(NameCase{"BangEndsTheNameInTheWelcomeWindow", u"--screen-name", u"Bob!x", "\"!\""},
                      NameCase{"ColonEndsTheSpeaker", u"--screen-name", u"Bob:x", "\":\""},
                      NameCase{"Tab", u"--screen-name", u"Bob\tx", "control"},
                      NameCase{"C1Control", u"--screen-name", u"Bob\u0085", "control"},
                      NameCase{"OutsideTheCodePage", u"--screen-name", u"\u0411\u043E\u0431", "code page 1252"},
                      NameCase{"RoomWithAControl", u"--room", u"den\u0001", "control"},
                      NameCase{"RoomOutsideTheCodePage", u"--room", u"\u65E5\u672C", "code page 1252"}),
    [](const ::testing::TestParamInfo<NameCase>& c) { return std::string(c.param.name); });

TEST(ALocalRoomName, ThatTheCodePageHoldsSignsOnAndIsObeyed)
{
  // The first round uses letters that code page 1252 holds. The second uses the Cyrillic name that
  // the table above expects to be refused, which passes once the settings choose 65001, UTF-8. A
  // new Console for each round keeps that setting out of the other.
  for (const bool utf8 : {false, true}) {
    Console console;
    const QString name = utf8 ? QStringLiteral("\u0411\u043E\u0431") : QStringLiteral("B\u00F8b \u00C6");
    if (utf8) {
      QDir().mkpath(console.Folder(QStringLiteral("config")) + QStringLiteral("/tunzel"));
      // The file closes at the end of this block, which writes its buffer out before the program
      // starts and reads it.
      QFile ini(console.Folder(QStringLiteral("config")) + QStringLiteral("/tunzel/tunzel.ini"));
      ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
      ini.write("codepage=65001\n");
    }
    console.Run({QStringLiteral(".count")}, {QStringLiteral("--screen-name"), name, QStringLiteral("--room"), name});
    ASSERT_TRUE(console.finished);
    EXPECT_EQ(console.exitCode, 0) << console.err.toStdString();
    const QString reply = name + QStringLiteral(":\t<font color=\"#106090\">-\u203A total mp3s \u203A 0");
    EXPECT_THAT(console.out, ::testing::Contains(reply)) << console.out.join(u'\n').toStdString();
  }
}

TEST(ALocalRoomName, ThatIsRefusedLaterLeavesTheClientSignedOffAndTheNameUntaken)
{
  World w;
  w.Listen();
  w.client.SignOff();
  w.client.SignOn(QStringLiteral("Bob!x"));
  EXPECT_TRUE(w.client.ScreenName().isEmpty());
  w.client.SignOn(World::kOwner);
  // Bob's command comes first, yet a single reply is expected: had the refused sign-on left "Bob"
  // as the client's own name, his line could have been obeyed as well.
  w.Member(QStringLiteral("Bob"), QStringLiteral(".count"));
  w.Owner(QStringLiteral(".count"));
  EXPECT_THAT(w.Replies(), ::testing::ElementsAre(u"total mp3s \u203A 0"));
}

} // namespace
