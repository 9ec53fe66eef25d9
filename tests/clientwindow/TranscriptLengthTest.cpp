/*
 * Writes far more text into a window's transcript than it keeps, then checks which lines remain
 * and where the view stands. The fixture builds the window on a test world and finds the text
 * browser by its object name. The tests feed it through the client's transcript or a member's line
 * and read back the document's blocks. A long write is shown piece by piece from the event loop,
 * so a test turns the loop with WaitForLastLine before it judges the end state.
 */
#include "form/Bridge.h"
#include "support/QStringPrinter.h"
#include "support/World.h"
#include "widgets/clientwindow/ClientWindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

using clientwindow::ClientWindow;

/** The window on a world, with the transcript's lines read as the person sees them. */
class TranscriptLength : public ::testing::Test {
protected:
  TranscriptLength() : window(world.client, &world.room)
  {
    // The scroll bar's range and cursorForPosition depend on the laid-out view, so the window gets
    // a fixed size and is shown.
    window.resize(700, 400);
    window.show();
    transcript = window.findChild<QTextBrowser*>(QStringLiteral("transcript"));
  }

  // A fatal failure here keeps the test body from running, so Document() can dereference the
  // pointer without a check.
  void SetUp() override { ASSERT_NE(transcript, nullptr); }

  QTextDocument& Document() const { return *transcript->document(); }
  QString LastLine() const { return Document().lastBlock().text(); }
  QString FirstLine() const { return Document().firstBlock().text(); }

  /** The numbered listing that .play writes into the transcript, lines `from` to `to`. */
  static QString Listing(int from, int to)
  {
    QString text;
    for (int i = from; i <= to; ++i)
      text += QStringLiteral("%1. song number %1\r").arg(i);
    return text;
  }

  /** Lets the event loop turn until `last` is the transcript's last line (a minute at most). */
  bool WaitForLastLine(const QString& last)
  {
    const QDeadlineTimer deadline(60000);
    while (LastLine() != last && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
    // Compared once more, so a line that arrives in the last turn before the deadline still
    // counts.
    return LastLine() == last;
  }

  // Must stay above `window`: members are built in this order and destroyed in reverse, and the
  // window is constructed from the world's client and room.
  World world;
  ClientWindow window;
  QTextBrowser* transcript = nullptr;
};

TEST_F(TranscriptLength, ALongListingShowsInBatchesWhileTheLoopGoesOnAndKeepsItsNewestLines)
{
  world.Member(QStringLiteral("Alice"), QStringLiteral("before"));
  SetText(world.client.Transcript(), Listing(1, 20000));
  EXPECT_LT(Document().blockCount(), ClientWindow::kTranscriptLines)
      << "the write returns to the loop before the whole listing is shown";
  world.Member(QStringLiteral("Alice"), QStringLiteral("after"));
  EXPECT_NE(LastLine(), u"Alice: after") << "a line said meanwhile waits for the listing before it";

  ASSERT_TRUE(WaitForLastLine(QStringLiteral("Alice: after")));
  EXPECT_EQ(Document().blockCount(), ClientWindow::kTranscriptLines + 1)
      << "the listing's newest lines, and the line after it";
  // The limit is 5000 lines, so of 20000 entries the first 15000 go. Blocks count from 0: number
  // 4999 is entry 20000, and number 5000 is Alice's line.
  EXPECT_EQ(FirstLine(), u"15001. song number 15001");
  EXPECT_EQ(Document().findBlockByNumber(ClientWindow::kTranscriptLines - 1).text(), u"20000. song number 20000");
  EXPECT_FALSE(Document().toPlainText().contains(QStringLiteral("Alice: before")));
  const QScrollBar* bar = transcript->verticalScrollBar();
  EXPECT_EQ(bar->value(), bar->maximum()) << "the view followed the listing to its end";
}

TEST_F(TranscriptLength, PastItsLengthTheOldestLinesGoAndAReaderScrolledBackKeepsHisPlace)
{
  SetText(world.client.Transcript(), Listing(1, ClientWindow::kTranscriptLines));
  ASSERT_TRUE(WaitForLastLine(QStringLiteral("5000. song number 5000")));
  QScrollBar* bar = transcript->verticalScrollBar();
  bar->setValue(bar->maximum() / 2);
  // The point is in viewport coordinates, so this is the row at the top left of what the reader
  // sees.
  const QString reading = transcript->cursorForPosition(QPoint(4, 4)).block().text();
  ASSERT_FALSE(reading.isEmpty());

  int said = 0;
  for (; said < 1200; ++said) {
    world.Member(QStringLiteral("Bob"), QStringLiteral("line %1").arg(said));
    // The document may run up to 500 lines over its limit. Without trimming, 5000 + 1200 lines
    // would reach 6200 and fail here; yet at most 1200 can go, so the row being read, near entry
    // 2500, survives.
    ASSERT_LE(Document().blockCount(), ClientWindow::kTranscriptLines + 500);
    ASSERT_EQ(LastLine(), QStringLiteral("Bob: line %1").arg(said)) << "each line shows as it is said";
  }
  EXPECT_GE(Document().blockCount(), ClientWindow::kTranscriptLines);
  EXPECT_NE(FirstLine(), u"1. song number 1") << "the oldest lines went";
  EXPECT_EQ(transcript->cursorForPosition(QPoint(4, 4)).block().text(), reading)
      << "the rows in view stay while those above them go";
}

} // namespace
