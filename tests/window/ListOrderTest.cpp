// The order of the list boxes and of the panel's file list: the same rule everywhere, and a row of
// the panel plays what it shows.

#include "commands/songs/SongLookup.h"
#include "engine/CommandTable.h"
#include "engine/Startup.h"
#include "form/ListBox.h"
#include "support/QStringPrinter.h"
#include "support/World.h"
#include "widgets/panel/Panel.h"

#include <QListWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

using ::testing::ElementsAre;

namespace {

struct OrderCase {
  const char* name;
  QStringList added;
  QStringList shown;
};

class ListBoxOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ListBoxOrder, KeepsItsEntriesWithoutRegardToCaseAndTheDotFirst)
{
  const OrderCase& c = GetParam();
  ListBox oneByOne;
  for (const QString& item : c.added)
    oneByOne.AddItem(item);
  EXPECT_EQ(oneByOne.Items(), c.shown);
  ListBox atOnce;
  atOnce.SetItems(c.added);
  EXPECT_EQ(atOnce.Items(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListBoxOrder,
    ::testing::Values(
        // The dot of the extension comes before the space, the hyphen and every other character.
        OrderCase{
            "DotFirst", {"abba-mix.mp3", "abba live.mp3", "abba.mp3"}, {"abba.mp3", "abba live.mp3", "abba-mix.mp3"}},
        OrderCase{"DotBeforeControlsAndDigits",
                  {"a1.mp3", "a!.mp3", "a.mp3", "a\u0002.mp3"},
                  {"a.mp3", "a\u0002.mp3", "a!.mp3", "a1.mp3"}},
        // Without regard to case; names equal but for case stay in the order they came in.
        OrderCase{"CaseIgnored", {"Cher.mp3", "abba.mp3", "Bee.mp3"}, {"abba.mp3", "Bee.mp3", "Cher.mp3"}},
        OrderCase{"EqualButForCaseStable", {"ABBA.mp3", "abba.mp3", "Abba.mp3"}, {"ABBA.mp3", "abba.mp3", "Abba.mp3"}},
        // The help: ".balance left" before ".balance normal", all words in alphabetical order.
        OrderCase{"Help",
                  {".vol - v", ".balance normal - n", ".advert - a", ".balance left - l"},
                  {".advert - a", ".balance left - l", ".balance normal - n", ".vol - v"}}),
    [](const ::testing::TestParamInfo<OrderCase>& c) { return std::string(c.param.name); });

TEST(PanelFileList, ShowsFile1sOrderAndADoubleClickedRowPlaysWhatItShows)
{
  World world;
  world.Listen();
  const QString dir = world.Library({"Abba-mix.mp3", "abba live.mp3", "abba.mp3"});
  Panel panel(world.form, world.desktop);
  auto* files = panel.findChild<QListWidget*>(QStringLiteral("File1"));
  ASSERT_NE(files, nullptr);
  QStringList rows;
  for (int row = 0; row < files->count(); ++row)
    rows << files->item(row)->text();
  EXPECT_THAT(rows, ElementsAre(u"abba.mp3", u"abba live.mp3", u"Abba-mix.mp3"));

  for (int row = 0; row < files->count(); ++row) {
    world.ClearLines();
    Q_EMIT files->itemDoubleClicked(files->item(row));
    world.Settle();
    ASSERT_FALSE(world.player.Opened().isEmpty());
    EXPECT_EQ(world.player.Opened().back(), dir + u'/' + rows[row]);
    EXPECT_THAT(world.Replies(),
                ElementsAre(QStringLiteral("now playing \u203A ") +
                            DisplayName(world.form.File1.Extensions(), rows[row]) + QStringLiteral(" [03:35]")));
  }
}

/** The command word of a help line: the text before " - ". */
QString HelpWord(const QString& line) { return line.left(line.indexOf(QStringLiteral(" - "))); }

// Every row says what it does, and the help has one line for each row and for selection mode's
// ".cancel", no other.
TEST(CommandHelp, HasOneLineForEveryRowAndEveryWordOfSelectionModeAndNoOther)
{
  std::multiset<QString> helped;
  for (const QString& line : CommandHelp()) {
    ASSERT_GT(line.indexOf(QStringLiteral(" - ")), 1) << line.toStdString();
    ASSERT_FALSE(line.endsWith(QStringLiteral(" - "))) << line.toStdString();
    helped.insert(HelpWord(line));
  }
  std::multiset<QString> words;
  for (const Command& row : CommandTable())
    words.insert(QString::fromUtf16(row.word));
  words.insert(QString::fromUtf16(kCancelWord));
  // ".play" is a row; its use in selection mode (".play N") shares the row's help line.
  EXPECT_EQ(helped, words);
}

} // namespace
