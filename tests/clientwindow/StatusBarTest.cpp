/*
 * Checks which text holds the status bar of the client window when several compete for it. The
 * lasting texts, what plays and the program's notice, sit in labels; passing messages come from
 * the keyword box or from a link under the pointer and hide the labels while they stand. The tests
 * drive the window through its setters, a synthetic Return key and the transcript's own signal,
 * then read the labels and the current message.
 */
#include "support/QStringPrinter.h"
#include "support/World.h"
#include "widgets/clientwindow/ClientWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTextBrowser>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

/** The client window's status bar, with what plays in it as the desktop run keeps it. */
class StatusBar : public ::testing::Test {
protected:
  // The window is shown because isVisible() is false for a child of a hidden window, which would
  // make the checks for hidden labels pass for nothing.
  StatusBar() : window(world.client, &world.room)
  {
    window.show();
    statusLine = window.findChild<QLabel*>(QStringLiteral("statusLine"));
    keyword = window.findChild<QLineEdit*>(QStringLiteral("keyword"));
    transcript = window.findChild<QTextBrowser*>(QStringLiteral("transcript"));
  }

  // The pointers are checked here and not in the constructor, as ASSERT_TRUE returns from its
  // function and a constructor cannot use it; a failure here also keeps the test body from running
  // on null.
  void SetUp() override { ASSERT_TRUE(statusLine && keyword && transcript); }

  // Enters the text as a person would, by Return. sendEvent delivers the key before it returns, so
  // the message can be read straight afterwards, and the box needs no focus.
  void FollowKeyword(const QString& text)
  {
    keyword->setText(text);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(keyword, &enter);
  }
  QString Message() const { return window.statusBar()->currentMessage(); }
  /** What plays, as the person can read it: shown, and not under another text. */
  bool PlayingShown() const { return statusLine->isVisible() && Message().isEmpty(); }

  static inline const QString kNoKeyword =
      QStringLiteral("\"abba\" is no keyword or link; lines for the room go into the box under the transcript");

  // Has to stay above the window, which is built from its client and room: members are made in
  // this order and destroyed in reverse.
  World world;
  clientwindow::ClientWindow window;
  QLabel* statusLine = nullptr;
  QLineEdit* keyword = nullptr;
  QTextBrowser* transcript = nullptr;
};

TEST_F(StatusBar, AMessageOfTheMomentHasTheBarToItselfAndWhatPlaysComesBackAfterIt)
{
  window.SetStatusLine(QStringLiteral("Playing: abba 00:14 / 00:35"));
  EXPECT_TRUE(PlayingShown());

  FollowKeyword(QStringLiteral("abba"));
  EXPECT_EQ(Message(), kNoKeyword);
  EXPECT_FALSE(statusLine->isVisible()) << "not drawn over the message";
  // What plays goes on being told every half second meanwhile.
  window.SetStatusLine(QStringLiteral("Playing: abba 00:15 / 00:35"));
  EXPECT_FALSE(statusLine->isVisible()) << "a new position does not push it over the message";

  Q_EMIT transcript->highlighted(QUrl(QStringLiteral("https://example.org/x")));
  EXPECT_EQ(Message(), u"https://example.org/x");
  window.SetStatusLine(QStringLiteral("Playing: abba 00:16 / 00:35"));
  EXPECT_FALSE(statusLine->isVisible()) << "the link's address stays readable while the pointer is on it";

  // An empty address is what QTextBrowser signals when the pointer leaves a link.
  Q_EMIT transcript->highlighted(QUrl());
  EXPECT_TRUE(PlayingShown()) << "the pointer left the link";
  EXPECT_EQ(statusLine->text(), u"Playing: abba 00:16 / 00:35");

  window.SetStatusLine(QString());
  EXPECT_FALSE(statusLine->isVisible()) << "nothing plays: no empty line";
  FollowKeyword(QStringLiteral("abba"));
  Q_EMIT transcript->highlighted(QUrl());
  window.SetStatusLine(QStringLiteral("Playing: queen 00:01 / 03:00"));
  EXPECT_TRUE(PlayingShown());
}

TEST_F(StatusBar, TheProgramsNoticeGoesBeforeWhatPlaysAndGivesWayToAMessageOfTheMoment)
{
  auto* notice = window.findChild<QLabel*>(QStringLiteral("programNotice"));
  ASSERT_NE(notice, nullptr);
  window.SetStatusLine(QStringLiteral("Playing: abba 00:14 / 00:35"));
  const QString text = QStringLiteral("commands are not obeyed while the Welcome window is closed");
  window.SetNotice(text);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->text(), text);
  EXPECT_EQ(notice->textFormat(), Qt::PlainText);
  EXPECT_LT(notice->x(), statusLine->x()) << "it goes first";

  FollowKeyword(QStringLiteral("abba"));
  // Changing the notice while a message stands must not bring its label back; it reappears once
  // the message is cleared.
  window.SetNotice(text + u'!');
  EXPECT_FALSE(notice->isVisible()) << "not drawn over the message";
  Q_EMIT transcript->highlighted(QUrl(QStringLiteral("https://example.org/x")));
  Q_EMIT transcript->highlighted(QUrl());
  EXPECT_TRUE(notice->isVisible());
  EXPECT_TRUE(PlayingShown());
  window.SetNotice(QString());
  EXPECT_FALSE(notice->isVisible());
}

TEST_F(StatusBar, TheKeywordBoxsMessageGoesAfterAFewSeconds)
{
  window.SetStatusLine(QStringLiteral("Playing: abba 00:14 / 00:35"));
  FollowKeyword(QStringLiteral("abba"));
  ASSERT_EQ(Message(), kNoKeyword);
  // The minute is a guard against hanging, not the expected time; the loop ends as soon as the
  // message is gone.
  const QDeadlineTimer deadline(60000);
  while (!Message().isEmpty() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 200);
  EXPECT_EQ(Message(), QString()) << "the message stays no longer than a few seconds";
  // At most 58,000 ms left means that the message stood for at least two seconds.
  EXPECT_LE(deadline.remainingTime(), 60000 - 2000) << "but long enough to be read";
  EXPECT_TRUE(PlayingShown());
}

} // namespace
