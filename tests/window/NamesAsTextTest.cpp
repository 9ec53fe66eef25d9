// A file's name and a tag's field are text in every client: the client window, the terminal and
// IRC show them exactly as written, and the line after them is untouched by them.

#include "platform/console/TerminalText.h"
#include "platform/irc/IrcHtml.h"
#include "support/QStringPrinter.h"
#include "support/World.h"
#include "widgets/clientwindow/RoomLineHtml.h"
#include "widgets/panel/Panel.h"

#include <QFile>
#include <QListWidget>
#include <QRegularExpression>
#include <QTextDocument>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

/** What the client window shows of a room line. */
QString WindowText(const QString& line)
{
  QTextDocument document;
  document.setHtml(clientwindow::RoomLineHtml(line));
  return document.toPlainText();
}

/** What an IRC client shows of a room line: the IRC text without its formatting codes. */
QString IrcText(const QString& line)
{
  QString text = irc::RenderForIrc(line);
  text.remove(QRegularExpression(QStringLiteral("\x03(\\d{1,2}(,\\d{1,2})?)?|[\x02\x0F\x16\x1D\x1F]")));
  return text;
}

TEST(NamesAsText, EveryClientShowsTheNameAndTheTagAsWrittenAndTheNextLinePlain)
{
  World w;
  w.Listen();
  const QString dir = w.Library({QStringLiteral("Tom & Jerry <b>live.mp3")});
  QByteArray tag(128, ' ');
  tag.replace(0, 3, "TAG");
  tag.replace(3, 17, "<font color=red>x");
  QFile file(dir + QStringLiteral("/Tom & Jerry <b>live.mp3"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(1000, '\xFF') + tag);
  file.close();

  w.Owner(QStringLiteral(".play jerry"));
  w.Owner(QStringLiteral(".inf jerry"));
  w.Owner(QStringLiteral(".scroll jerry"));
  w.Owner(QStringLiteral(".count"));
  const QStringList lines = w.OwnerLines().filter(QRegularExpression(QStringLiteral("^<font")));
  ASSERT_EQ(lines.size(), 9) << lines.join(u'\n').toStdString();
  // now playing, viewing id3, title, the listing line (its mark is formatting), the line after them
  const QList<int> shown{0, 1, 3, 7, 8};
  const QStringList expected{QStringLiteral("-\u203A now playing \u203A tom & jerry <b>live [03:35]"),
                             QStringLiteral("-\u203A viewing id3 \u203A tom & jerry <b>live"),
                             QStringLiteral("-\u203A title \u203A <font color=red>x"),
                             QStringLiteral("1. tom & jerry <b>live"), QStringLiteral("-\u203A total mp3s \u203A 1")};
  for (qsizetype i = 0; i < shown.size(); ++i) {
    const QString& line = lines.at(shown.at(i));
    EXPECT_EQ(WindowText(line), expected.at(i)) << line.toStdString();
    EXPECT_EQ(console::TerminalText(line, false), expected.at(i)) << line.toStdString();
    EXPECT_EQ(IrcText(line), expected.at(i)) << line.toStdString();
  }

  // The panel's file list shows the name as it stands on the disk.
  Panel panel(w.form, w.desktop);
  auto* files = panel.findChild<QListWidget*>(QStringLiteral("File1"));
  ASSERT_NE(files, nullptr);
  ASSERT_EQ(files->count(), 1);
  EXPECT_EQ(files->item(0)->text(), QStringLiteral("Tom & Jerry <b>live.mp3"));
}

} // namespace
