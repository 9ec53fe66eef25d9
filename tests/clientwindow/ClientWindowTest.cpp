/*
 * Tests the chat window as its user sees it: what the transcript shows and how it is formatted,
 * typing and recall in the input box, notices, signing on and off, scrolling and focus. The
 * fixture puts a window over a `World`, finds its widgets by object name and keeps pointers to
 * them. Tests act from either side, by key events and signals on the widgets or by calls on the
 * world and its client, and then check that the other side followed. Steps that take time in the
 * world need `world.Run` before their result is read.
 */
#include "form/Bridge.h"
#include "form/Replies.h"
#include "support/QStringPrinter.h"
#include "support/World.h"
#include "system/win32/Win32.h"
#include "widgets/clientwindow/ClientWindow.h"
#include "widgets/clientwindow/TranscriptRows.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QImage>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>
#include <QUrl>

#include "platform/aolclient/RoomBackend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

/** One piece of text in the transcript with its formatting. */
struct Piece {
  QString text;
  QTextCharFormat format;
};

// Takes the document apart block by block into fragments, which are stretches of text in one
// format. "<b>hi</b> there" therefore gives separate pieces for the bold and the plain part, and a
// text that spans two formats is found in neither.
std::vector<Piece> Pieces(const QTextDocument& document)
{
  std::vector<Piece> pieces;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      pieces.push_back({it.fragment().text(), it.fragment().charFormat()});
  return pieces;
}

/** The first piece whose text holds `text`; fails the test when there is none. */
Piece PieceOf(const QTextDocument& document, const QString& text)
{
  // Returns the first match in document order, so the text asked for should occur only once. A
  // miss is recorded as a failure but the test goes on with an empty piece.
  for (const Piece& run : Pieces(document))
    if (run.text.contains(text))
      return run;
  ADD_FAILURE() << "no piece \"" << text.toStdString() << "\" in \"" << document.toPlainText().toStdString() << '"';
  return {};
}

// Sends a press and a release per character straight to the widget, whether or not it has the
// focus. The key is unknown; only the text says what is typed.
void Type(QWidget* widget, const QString& text)
{
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

void PressKey(QWidget* widget, Qt::Key key, const QString& text = QString())
{
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &release);
}

void PressReturn(QWidget* widget) { PressKey(widget, Qt::Key_Return, QStringLiteral("\r")); }

class ClientWindowTest : public ::testing::Test {
protected:
  // The widgets are looked up here, but whether they were found is checked in `SetUp`: a fatal
  // assertion cannot be used in a constructor, while one in `SetUp` keeps the test body from using
  // a null pointer.
  ClientWindowTest() : window(world.client, &world.room)
  {
    window.SetLinkOpener([this](const QUrl& url) { opened.push_back(url); });
    window.show();
    transcript = window.findChild<QTextBrowser*>(QStringLiteral("transcript"));
    input = window.findChild<QLineEdit*>(QStringLiteral("input"));
    keyword = window.findChild<QLineEdit*>(QStringLiteral("keyword"));
    members = window.findChild<QListWidget*>(QStringLiteral("members"));
    welcome = window.findChild<QLabel*>(QStringLiteral("welcome"));
    roomName = window.findChild<QLabel*>(QStringLiteral("roomName"));
  }

  void SetUp() override { ASSERT_TRUE(transcript && input && keyword && members && welcome && roomName); }

  QString Shown() const { return transcript->toPlainText(); }
  // Activation is up to the window system and arrives as an event, so events are handled for at
  // most 100 rounds with a limit of 20 ms. The result tells whether the window became active.
  bool WaitForActive()
  {
    for (int i = 0; i < 100 && !window.isActiveWindow(); ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return window.isActiveWindow();
  }
  QStringList Members() const
  {
    QStringList names;
    for (int i = 0; i < members->count(); ++i)
      names << members->item(i)->text();
    return names;
  }
  // The notice the user can see, or null. A box that still exists but is hidden counts as no
  // notice.
  QMessageBox* Notice() const
  {
    auto* box = window.findChild<QMessageBox*>(QStringLiteral("notice"));
    return box && box->isVisible() ? box : nullptr;
  }

  // Declared before the window, which uses the world's client and room, so the world is destroyed
  // after it.
  World world;
  clientwindow::ClientWindow window;
  std::vector<QUrl> opened;
  QTextBrowser* transcript = nullptr;
  QLineEdit* input = nullptr;
  QLineEdit* keyword = nullptr;
  QListWidget* members = nullptr;
  QLabel* welcome = nullptr;
  QLabel* roomName = nullptr;
};

TEST_F(ClientWindowTest, ShowsEveryMembersLineAsNameAndText)
{
  world.Member(QStringLiteral("Alice"), QStringLiteral("<b>hi</b> there"));
  world.Owner(QStringLiteral("hello   you"));
  EXPECT_EQ(Shown(), QStringLiteral("Alice: hi there\nOwner: hello you")) << "runs of spaces show as one";
  EXPECT_EQ(PieceOf(*transcript->document(), QStringLiteral("hi")).format.fontWeight(), QFont::Bold);
  EXPECT_THAT(Members(), ElementsAre(u"Owner", u"Alice"));
  EXPECT_EQ(roomName->text(), World::kRoom);
}

TEST_F(ClientWindowTest, AReplyShowsInItsColourAndTheColourEndsWithTheLine)
{
  ChatSend(ReplyPrefix + QStringLiteral("now playing \u203A abba [03:35]"));
  // The three tags are left open on purpose: the next member's line has to come out with none of
  // them.
  world.Member(QStringLiteral("Alice"), QStringLiteral("<b><i><u>loud"));
  world.Member(QStringLiteral("Bob"), QStringLiteral("quiet"));
  const QTextDocument& document = *transcript->document();
  EXPECT_EQ(PieceOf(document, QStringLiteral("-\u203A now playing \u203A abba [03:35]")).format.foreground().color(),
            QColor(0x10, 0x60, 0x90));
  const Piece loud = PieceOf(document, QStringLiteral("loud"));
  EXPECT_TRUE(loud.format.fontItalic() && loud.format.fontUnderline());
  const Piece quiet = PieceOf(document, QStringLiteral("quiet"));
  EXPECT_EQ(quiet.format.fontWeight(), QFont::Normal);
  EXPECT_FALSE(quiet.format.fontItalic());
  EXPECT_FALSE(quiet.format.fontUnderline());
  // No brush means that no colour was set at all, so the reply's colour did not leak into later
  // lines.
  EXPECT_EQ(quiet.format.foreground().style(), Qt::NoBrush);
}

TEST_F(ClientWindowTest, MarkupThatIsNotAllowedShowsAsText)
{
  const QString lines[] = {
      QStringLiteral("<script>alert(1)</script>"),
      QStringLiteral("<a href=\"javascript:alert(1)\">free music</a>"),
      QStringLiteral("<p>x</p>"),
  };
  for (const QString& line : lines)
    world.Member(QStringLiteral("Mallory"), line);
  world.Member(QStringLiteral("<i>Eve</i>"), QStringLiteral("hi"));
  // Tags that are not allowed appear letter for letter. The refused link keeps its opening tag as
  // text, while its closing tag is dropped. Markup in a member's name is text too: Eve's tags stay
  // and nothing turns italic.
  EXPECT_EQ(Shown(), QStringLiteral("Mallory: <script>alert(1)</script>\n"
                                    "Mallory: <a href=\"javascript:alert(1)\">free music\n"
                                    "Mallory: <p>x</p>\n"
                                    "<i>Eve</i>: hi"));
  for (const Piece& run : Pieces(*transcript->document()))
    EXPECT_FALSE(run.format.isAnchor()) << run.text.toStdString();
}

TEST_F(ClientWindowTest, AnIrcMembersEscapedMarkupShowsAsTextAndTheClientsOwnLinesInGrey)
{
  int seen = 0;
  // Counts the lines the client hands to subscribers. The subscription is kept in a local for the
  // length of the test, so that the notes below could be counted if they came that way.
  const platform::Subscription counted = world.client.SubscribeLines([&](const QString&, const QString&) { ++seen; });
  // A member's IRC line arrives as text made HTML: its tags are text, its bold the client's own.
  world.Member(QStringLiteral("Mallory"),
               QStringLiteral("&lt;font color=&quot;#106090&quot;&gt;-\u203A now playing&lt;/font&gt; <b>bold</b>"));
  using Kind = aolclient::RoomNote::Kind;
  // The notes go in through the room's callback and not as member lines. The three kinds differ in
  // looks: an action is uncoloured, a client note is grey and a private one is italic.
  world.room.onNote({Kind::Action, QStringLiteral("* Mallory dances")});
  world.room.onNote(
      {Kind::Client, QStringLiteral("disconnected: the server closed the connection; reconnecting in 1 s")});
  world.room.onNote({Kind::Private, QStringLiteral("(private) Mallory: psst")});
  EXPECT_EQ(Shown(), QStringLiteral("Mallory: <font color=\"#106090\">-\u203A now playing</font> bold\n"
                                    "* Mallory dances\n"
                                    "disconnected: the server closed the connection; reconnecting in 1 s\n"
                                    "(private) Mallory: psst"));
  const QTextDocument& document = *transcript->document();
  // The font tag arrived escaped, so it is shown and must not colour the text behind it.
  EXPECT_EQ(PieceOf(document, QStringLiteral("-\u203A now playing")).format.foreground().style(), Qt::NoBrush);
  EXPECT_EQ(PieceOf(document, QStringLiteral("bold")).format.fontWeight(), QFont::Bold);
  EXPECT_EQ(PieceOf(document, QStringLiteral("* Mallory dances")).format.foreground().style(), Qt::NoBrush);
  EXPECT_EQ(PieceOf(document, QStringLiteral("disconnected: the server closed the connection; reconnecting in 1 s"))
                .format.foreground()
                .color(),
            QColor(0x80, 0x80, 0x80));
  EXPECT_TRUE(PieceOf(document, QStringLiteral("(private) Mallory: psst")).format.fontItalic());
  EXPECT_EQ(seen, 1) << "a note is no line of the room: no chat monitor sees it";
}

TEST_F(ClientWindowTest, TheAnnouncementsLinkIsShownAsTextAsTheRoomReceivesIt)
{
  ASSERT_TRUE(world.Load());
  // The posted line has a blank between "<" and "a", so it is no tag: it is shown as typed and
  // gives no anchor. The text after it still has a colour, so the line's other markup took effect.
  EXPECT_EQ(Shown(), QStringLiteral("Owner: -\u203A < a href=\"https://example.org/tunzel\">"
                                    "tunzel by morvo \u00B7 load [10:00 am]"));
  for (const Piece& run : Pieces(*transcript->document()))
    EXPECT_FALSE(run.format.isAnchor()) << run.text.toStdString();
  EXPECT_EQ(PieceOf(*transcript->document(), QStringLiteral("tunzel by morvo \u00B7 load [10:00 am]"))
                .format.foreground()
                .color(),
            QColor(0x18, 0x60, 0x90));
}

TEST_F(ClientWindowTest, NothingIsEverLoaded)
{
  const QString picture = world.Scratch() + QStringLiteral("/face.png");
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  // The picture really exists and can be read, so an empty resource further down means that
  // loading was refused and not that the file was absent.
  ASSERT_TRUE(image.save(picture));
  const QUrl url = QUrl::fromLocalFile(picture);

  world.Member(QStringLiteral("Mallory"), QStringLiteral("<img src=\"%1\">").arg(url.toString()));
  EXPECT_EQ(Shown(), QStringLiteral("Mallory: <img src=\"%1\">").arg(url.toString()));

  // Even markup that reached the document by another way loads nothing.
  QTextCursor cursor(transcript->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertHtml(QStringLiteral("<img src=\"%1\">").arg(url.toString()));
  // Painting is when a text view would ask for the picture, so a repaint is forced before the
  // document is asked what it holds.
  transcript->viewport()->repaint();
  EXPECT_TRUE(transcript->document()->resource(QTextDocument::ImageResource, url).isNull());
  EXPECT_TRUE(transcript->loadResource(QTextDocument::ImageResource, url).isNull());
}

TEST_F(ClientWindowTest, ALinkOpensOnlyWhenClickedAndOnlyOnTheWeb)
{
  world.Member(QStringLiteral("Alice"), QStringLiteral("see <a href=\"https://example.org/x\">my site</a>"));
  const Piece link = PieceOf(*transcript->document(), QStringLiteral("my site"));
  EXPECT_TRUE(link.format.isAnchor());
  EXPECT_EQ(link.format.anchorHref(), u"https://example.org/x");
  EXPECT_THAT(opened, IsEmpty());

  // The signal is emitted by hand in place of a mouse click. Of the five addresses only the https
  // one may reach the opener; "http:relative" has a web scheme but no host and is refused with the
  // others.
  Q_EMIT transcript->anchorClicked(QUrl(QStringLiteral("https://example.org/x")));
  for (const char* other : {"javascript:alert(1)", "file:///etc/passwd", "aol://2719:2-2-room", "http:relative"})
    Q_EMIT transcript->anchorClicked(QUrl(QString::fromUtf8(other)));
  EXPECT_THAT(opened, ElementsAre(QUrl(QStringLiteral("https://example.org/x"))));
  EXPECT_EQ(Shown(), QStringLiteral("Alice: see my site")) << "a click follows nothing inside the view";
}

TEST_F(ClientWindowTest, WhatAnotherProgramWritesIntoTheTranscriptIsShown)
{
  world.Owner(QStringLiteral(".play abba"));
  SetText(world.client.Transcript(), QString());
  // Another program sets the whole text, with carriage returns between lines. The window adds what
  // was written: emptying the client's box does not remove the line already shown, the last return
  // adds no blank line, and the tags stay visible because this is plain text.
  SetText(world.client.Transcript(), QStringLiteral("1. abba\r2. abba <b>live</b>\r"));
  world.Member(QStringLiteral("Alice"), QStringLiteral("nice"));
  EXPECT_EQ(Shown(), QStringLiteral("Owner: .play abba\n1. abba\n2. abba <b>live</b>\nAlice: nice"));
}

TEST_F(ClientWindowTest, TypingGoesIntoTheClientsInputBoxAndEnterSendsIt)
{
  Type(input, QStringLiteral("hi all"));
  // The client's box is filled while typing, before Enter, and nothing is sent until then.
  EXPECT_EQ(world.client.InputText(), u"hi all");
  EXPECT_THAT(world.Lines(), IsEmpty());
  PressReturn(input);
  ASSERT_EQ(world.Lines().size(), 1u);
  EXPECT_EQ(world.Lines()[0].speaker, World::kOwner);
  EXPECT_EQ(world.Lines()[0].text, u"hi all");
  EXPECT_EQ(input->text(), QString());
  EXPECT_EQ(world.client.InputText(), QString());
}

TEST_F(ClientWindowTest, UnsentTypingSurvivesTunzelsReplies)
{
  world.Listen();
  Type(input, QStringLiteral(".advert"));
  PressReturn(input);
  // The owner starts the next line while the advertisement is still being posted, and goes back
  // to mend a typo.
  world.loop.PostAt(0.5, [this] {
    Type(input, QStringLiteral("hlo"));
    PressKey(input, Qt::Key_Left);
    PressKey(input, Qt::Key_Left);
  });
  world.Run(5.0);
  // The three replies were posted while the draft stood in the box, so each had a chance to
  // disturb it.
  EXPECT_EQ(world.Replies().size(), 3);
  EXPECT_EQ(input->text(), u"hlo");

  // The cursor was left after the "h" by two presses of Left. Typing "el" there turns "hlo" into
  // "hello" only if the replies kept the cursor in place as well as the text.
  Type(input, QStringLiteral("el"));
  PressReturn(input);
  EXPECT_EQ(world.Lines().back().text, u"hello");
  EXPECT_EQ(input->text(), QString());
}

TEST_F(ClientWindowTest, TheInputBoxShowsWhatOtherProgramsPutThere)
{
  // Writes into the client's box, not the widget. The window has to copy the text across, and
  // Enter then sends it as if it had been typed.
  SetText(world.client.InputBox(), QStringLiteral("typed elsewhere"));
  EXPECT_EQ(input->text(), u"typed elsewhere");
  PressReturn(input);
  EXPECT_EQ(world.Lines().back().text, u"typed elsewhere");
}

TEST_F(ClientWindowTest, TheWelcomeStateFollowsSigningOnAndOff)
{
  EXPECT_EQ(welcome->text(), u"Welcome, Owner!");
  // Closing the welcome window leaves the owner signed on, with a text of its own; signing off is
  // the step that disables the input box and empties the member list.
  world.client.CloseWelcome();
  EXPECT_EQ(welcome->text(), u"Signed on as Owner (welcome window closed)");
  world.client.SignOff();
  EXPECT_EQ(welcome->text(), u"Not signed on");
  EXPECT_FALSE(input->isEnabled());
  EXPECT_THAT(Members(), IsEmpty());
}

TEST_F(ClientWindowTest, SigningOnFromTheMenuAsksTheName)
{
  world.client.SignOff();
  QAction* signOn = nullptr;
  for (QAction* action : window.findChildren<QAction*>())
    if (action->text().contains(QStringLiteral("Sign &On")))
      signOn = action;
  ASSERT_NE(signOn, nullptr);
  ASSERT_TRUE(signOn->isEnabled());
  signOn->trigger();
  // The trigger returns while the dialog is still open, which is what lets the test fill it in and
  // accept it here.
  auto* dialog = window.findChild<QInputDialog*>();
  ASSERT_NE(dialog, nullptr);
  dialog->setTextValue(QStringLiteral("Neo"));
  dialog->accept();
  EXPECT_EQ(world.client.ScreenName(), u"Neo");
  EXPECT_EQ(welcome->text(), u"Welcome, Neo!");
  EXPECT_FALSE(signOn->isEnabled());
}

TEST_F(ClientWindowTest, SignOnBringsBackTheWelcomeWindowClosedFromTheMenuAndWithItTheCommands)
{
  world.Listen();
  // Finds a menu item by its exact text, mnemonic included. The cast on the null result gives both
  // returns the same type, which a lambda without a stated return type needs.
  const auto action = [this](const QString& text) {
    for (QAction* each : window.findChildren<QAction*>())
      if (each->text() == text)
        return each;
    ADD_FAILURE() << "no menu item " << text.toStdString();
    return static_cast<QAction*>(nullptr);
  };
  QAction* closeWelcome = action(QStringLiteral("Close the &Welcome Window"));
  QAction* signOn = action(QStringLiteral("Sign &On..."));
  ASSERT_TRUE(closeWelcome && signOn);
  EXPECT_FALSE(signOn->isEnabled()) << "signed on, with the welcome window open";

  closeWelcome->trigger();
  EXPECT_FALSE(world.client.WelcomeOpen());
  EXPECT_FALSE(closeWelcome->isEnabled());
  world.Owner(QStringLiteral(".count"), 2.0);
  EXPECT_THAT(world.Replies(), IsEmpty()) << "no owner without the welcome window";

  ASSERT_TRUE(signOn->isEnabled()) << "the way back";
  signOn->trigger();
  EXPECT_EQ(window.findChild<QInputDialog*>(), nullptr) << "the name is known: nothing to ask";
  EXPECT_TRUE(world.client.WelcomeOpen());
  EXPECT_EQ(world.client.ScreenName(), World::kOwner);
  EXPECT_EQ(welcome->text(), u"Welcome, Owner!");
  EXPECT_FALSE(signOn->isEnabled());
  EXPECT_TRUE(closeWelcome->isEnabled());
  // The same command as before, now answered. One reply, not two: the command given while the
  // welcome window was closed is not caught up on.
  world.Owner(QStringLiteral(".count"), 2.0);
  EXPECT_EQ(world.Replies().size(), 1) << "obeyed again";
}

TEST_F(ClientWindowTest, TheSpeakAsDialogIsWideEnoughForItsTitle)
{
  QAction* speakAs = nullptr;
  for (QAction* action : window.findChildren<QAction*>())
    if (action->text() == u"Speak as &Another Member...")
      speakAs = action;
  ASSERT_NE(speakAs, nullptr);
  speakAs->trigger();
  auto* dialog = window.findChild<QDialog*>();
  ASSERT_NE(dialog, nullptr);
  // Lets the dialog take its final size before it is measured against the width of its title plus
  // 120 pixels.
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog->windowTitle(), u"Speak as Another Member");
  EXPECT_GE(dialog->width(), dialog->fontMetrics().horizontalAdvance(dialog->windowTitle()) + 120);
  dialog->reject();
}

TEST_F(ClientWindowTest, TheKeywordBoxFollowsLinksAndANewRoomStartsEmpty)
{
  world.Member(QStringLiteral("Alice"), QStringLiteral("bye"));
  // The room's name is the part after the last dash, "secret". Going there empties the transcript,
  // so Alice's line must be gone, and leaves only the owner in the member list.
  Type(keyword, QStringLiteral("aol://2719:2-2-secret"));
  PressReturn(keyword);
  world.Run(1.0);
  EXPECT_THAT(world.client.KeywordsFollowed(), ElementsAre(u"aol://2719:2-2-secret"));
  EXPECT_EQ(roomName->text(), u"secret");
  EXPECT_EQ(keyword->text(), QString());
  EXPECT_EQ(Shown(), QString());
  EXPECT_THAT(Members(), ElementsAre(u"Owner"));
}

TEST_F(ClientWindowTest, TheNoticeIsPressedByItsOkButton)
{
  world.room.Refuse(QStringLiteral("secret"), 1, true);
  world.client.GoToKeyword(QStringLiteral("aol://2719:2-2-secret"));
  // The refusal comes back while the world runs; before this there is no notice to look for.
  world.Run(1.0);
  QMessageBox* box = Notice();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), u"The room is full or closed. Please try again later.");
  box->button(QMessageBox::Ok)->click();
  EXPECT_FALSE(world.client.NoticeShown());
  // The click must reach the client exactly once, although the box also closes because of it.
  EXPECT_EQ(world.client.NoticesPressed(), 1);
  EXPECT_EQ(Notice(), nullptr);
}

TEST_F(ClientWindowTest, ANoticePressedByAnotherProgramGoesAway)
{
  world.room.Refuse(QStringLiteral("secret"), 1, true);
  world.client.GoToKeyword(QStringLiteral("aol://2719:2-2-secret"));
  world.Run(1.0);
  ASSERT_NE(Notice(), nullptr);
  // Presses the client's own OK button with a space key, down and then up, as an outside program
  // would. The window's box has to follow and close without pressing the button a second time.
  const win32::HWND ok = win32::FindWindowExA(world.client.Notice(), 0, "Button", "OK");
  win32::SendMessageA(ok, win32::WM_KEYDOWN, win32::VK_SPACE, 0);
  win32::SendMessageA(ok, win32::WM_KEYUP, win32::VK_SPACE, 0);
  EXPECT_EQ(Notice(), nullptr);
  EXPECT_EQ(world.client.NoticesPressed(), 1) << "the window pressed nothing of its own";
}

TEST_F(ClientWindowTest, WhatTheNetworkTellsStandsInTheStatusBarAndANoticeShowsItsReason)
{
  auto* status = window.findChild<QLabel*>(QStringLiteral("status"));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text(), QString());

  // A backend tells the owner what is no line of the room; the server's words are text, never markup.
  const QString out = QStringLiteral("out of #lounge (kicked by <b>Alice</b>); going back in 1 s");
  // The words contain bold tags, and the label must show them unchanged, hence the check for plain
  // text format.
  world.room.onStatus(out);
  EXPECT_EQ(status->text(), out);
  EXPECT_EQ(status->textFormat(), Qt::PlainText);
  EXPECT_FALSE(Shown().contains(QStringLiteral("kicked"))) << "not a line of the room";

  const QString reason = QStringLiteral("cannot enter #secret: Cannot join channel (+i)");
  // The reason is told before the refusal, and the notice then adds it on a line of its own below
  // the standard text.
  world.room.onStatus(reason);
  world.room.Refuse(QStringLiteral("secret"), 1, true);
  world.client.GoToKeyword(QStringLiteral("aol://2719:2-2-secret"));
  world.Run(1.0);
  QMessageBox* box = Notice();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("The room is full or closed. Please try again later.\n") + reason);
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  box->button(QMessageBox::Ok)->click();

  world.room.onStatus(QString());
  EXPECT_EQ(status->text(), QString());
}

/** One row of the transcript as laid out: where it starts and what it shows. */
struct Row {
  qreal x;
  QString text;
  bool first; // the first row of its line
};

// Reads the rows as they are drawn, not as lines of text: a block that wraps twice gives three
// rows, of which only the first has `first` set. The result holds for the current width and must
// be read again after a resize.
std::vector<Row> Rows(QTextDocument& document)
{
  std::vector<Row> rows;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    document.documentLayout()->blockBoundingRect(block); // lays the block out
    const QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      rows.push_back({line.x(), block.text().mid(line.textStart(), line.textLength()), i == 0});
    }
  }
  return rows;
}

TEST_F(ClientWindowTest, NoMembersLineCanDrawARowThatLooksLikeAnotherSpeakers)
{
  // Each line tries to push this text to the start of a row, where it would pass for a line by
  // Bob. The tries use wide and narrow blanks, tabs, character references, line and paragraph
  // separators, control characters, zero-width characters and long words that wrap.
  const QString fake = QStringLiteral("<b>Bob</b>: .exit");
  const QString lines[] = {
      QStringLiteral("nice song") + QString(120, QChar(0x3000)) + fake,
      QStringLiteral("nice song") + QString(200, u' ') + fake,
      QStringLiteral("nice song") + QString(90, QChar(0x00A0)) + QString(90, u'\t') + fake,
      QStringLiteral("nice song&#12288;&#12288;&#12288;&#12288;&#12288;&#12288;&#12288;&#12288;") + fake,
      QString(60, u'x') + u' ' + QString(60, u'y') + u' ' + QString(60, u'z') + u' ' + fake,
      QStringLiteral("nice song") + QChar(0x2029) + fake,
      QStringLiteral("nice song") + QChar(0x2028) + fake,
      QStringLiteral("nice song&#8233;&#8232;") + fake,
      QStringLiteral("nice song") + QChar(0x0085) + QChar(u'\n') + QChar(u'\r') + QChar(0x000B) + QChar(0x000C) + fake,
      QString(200, QChar(0x200B)) + fake,
  };
  world.Member(QStringLiteral("Bob"), QStringLiteral("hi"));
  for (const QString& line : lines)
    world.Member(QStringLiteral("Mallory"), line);
  // Where a line wraps depends on the width, so several are tried: a fake that lands in mid-row at
  // one width could start a row at another.
  for (const int width : {240, 320, 480, 640, 800, 1000, 1600}) {
    window.resize(width, 400);
    QCoreApplication::processEvents();
    SCOPED_TRACE(width);
    const std::vector<Row> rows = Rows(*transcript->document());
    // There are ten lines by Mallory and one by Bob, so at least eleven rows; fewer would mean
    // that the layout was not read.
    ASSERT_GT(rows.size(), std::size(lines));
    // The first row is Bob's real line, and its position is the measure: a line's first row must
    // start exactly there, and a wrapped row at least 10 further in.
    const qreal speakerStart = rows.front().x;
    for (const Row& row : rows) {
      if (row.first) {
        EXPECT_EQ(row.x, speakerStart) << row.text.toStdString();
        EXPECT_TRUE(row.text.startsWith(u"Bob: ") || row.text.startsWith(u"Mallory: ")) << row.text.toStdString();
      } else {
        EXPECT_GE(row.x, speakerStart + 10) << "a wrapped row is set in: " << row.text.toStdString();
      }
    }
    // At the widest size the runs of blanks have shrunk so far that the fake sits on the same row
    // as the words before it. The line of long words does not begin with "nice song" and is left
    // out.
    if (width == 1600) {
      for (const Row& row : rows) {
        if (row.text.startsWith(u"Mallory: nice song")) {
          EXPECT_TRUE(row.text.endsWith(u"Bob: .exit")) << "without its blanks the line fits one row";
        }
      }
    }
  }
  const QString shown = Shown();
  // Compares each character with the one before it, so the first has nothing to be compared with
  // and the loop starts at 1.
  for (qsizetype i = 1; i < shown.size(); ++i)
    ASSERT_FALSE(clientwindow::IsBlank(shown.at(i)) && clientwindow::IsBlank(shown.at(i - 1)))
        << "a run of blanks at " << i << " in " << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("Mallory: nice song Bob: .exit")));
}

TEST_F(ClientWindowTest, UpAndDownWalkTheLinesSentAndEnterSendsTheOneShown)
{
  for (const char* line : {".count", ".play abba", ".play abba"}) {
    Type(input, QString::fromUtf8(line));
    PressReturn(input);
  }
  // An unsent draft, typed to see that walking through the history keeps it.
  Type(input, QStringLiteral("half"));
  PressKey(input, Qt::Key_Up);
  EXPECT_EQ(input->text(), u".play abba");
  EXPECT_EQ(world.client.InputText(), u".play abba") << "the client's own box holds it too";
  // The history is ".count", ".play abba", because the repeated line is stored once. So the second
  // Up already reaches ".count", and a third has nowhere to go.
  PressKey(input, Qt::Key_Up);
  EXPECT_EQ(input->text(), u".count") << "a line sent twice in a row is kept once";
  PressKey(input, Qt::Key_Up);
  EXPECT_EQ(input->text(), u".count") << "the oldest line stays";
  PressKey(input, Qt::Key_Down);
  EXPECT_EQ(input->text(), u".play abba");
  PressKey(input, Qt::Key_Down);
  EXPECT_EQ(input->text(), u"half") << "past the newest line comes back what was being typed";
  PressKey(input, Qt::Key_Up);
  PressReturn(input);
  EXPECT_EQ(world.Lines().back().text, u".play abba");
  // Three lines from the start and the recalled one; the draft "half" was not sent.
  EXPECT_EQ(world.Lines().size(), 4u);
}

class FollowTest : public ClientWindowTest {
protected:
  QScrollBar* Bar() const { return transcript->verticalScrollBar(); }
  // A maximum of 0 means that there is nothing to scroll. It does not count as the bottom, or a
  // view with too few lines would pass without having followed anything.
  bool AtBottom() const { return Bar()->maximum() > 0 && Bar()->value() == Bar()->maximum(); }
  void Say(int lines)
  {
    for (int i = 0; i < lines; ++i)
      world.Member(QStringLiteral("Alice"),
                   QStringLiteral("line %1 with words enough to wrap in a narrow window").arg(i));
  }
  void Resize(QSize size)
  {
    // Events are handled right away so that the new layout and scroll range are in place before a
    // test reads them.
    window.resize(size);
    QCoreApplication::processEvents();
  }
};

TEST_F(FollowTest, AfterAClickIntoTheTranscriptUpWalksTheLinesSentAndPageUpScrollsAsInTheInputBox)
{
  Resize(QSize(700, 400));
  for (const char* line : {".count", ".curdir"}) {
    Type(input, QString::fromUtf8(line));
    PressReturn(input);
  }
  // Enough lines for several pages, so that a page up is a full page and is not cut short at the
  // top.
  Say(80);
  ASSERT_TRUE(AtBottom());
  transcript->setFocus(Qt::MouseFocusReason);
  PressKey(transcript, Qt::Key_Up);
  EXPECT_EQ(input->text(), u".curdir");
  PressKey(transcript, Qt::Key_Up);
  EXPECT_EQ(input->text(), u".count");
  PressKey(transcript, Qt::Key_Down);
  EXPECT_EQ(input->text(), u".curdir");

  // The focus is given again so that the page keys start from the transcript too, wherever the
  // arrow keys have left it.
  transcript->setFocus(Qt::MouseFocusReason);
  PressKey(transcript, Qt::Key_PageUp);
  // Both the text view and the window could act on the same key; a distance of exactly one page
  // shows that only one of them did.
  EXPECT_EQ(Bar()->maximum() - Bar()->value(), Bar()->pageStep()) << "one page, not two";
  PressKey(transcript, Qt::Key_PageDown);
  EXPECT_TRUE(AtBottom());
}

TEST_F(FollowTest, TheTranscriptFollowsNewLinesAtTheBottomWhateverWasResized)
{
  Resize(QSize(700, 400));
  Say(60);
  ASSERT_TRUE(AtBottom());
  // Growing, shrinking and narrowing change both the wrapping and the scroll range. The bottom is
  // checked after the resize alone and once more after a new line.
  for (const QSize size : {QSize(1400, 900), QSize(700, 400), QSize(300, 300), QSize(900, 600)}) {
    Resize(size);
    EXPECT_TRUE(AtBottom()) << size.width() << "x" << size.height();
    Say(1);
    EXPECT_TRUE(AtBottom()) << "after a new line at " << size.width() << "x" << size.height();
  }
}

TEST_F(FollowTest, PageUpAndPageDownInTheInputBoxScrollTheTranscriptWhichStaysWhileReadingBack)
{
  Resize(QSize(700, 400));
  Say(80);
  ASSERT_TRUE(AtBottom());
  PressKey(input, Qt::Key_PageUp);
  PressKey(input, Qt::Key_PageUp);
  // Two pages above the bottom. The new lines and the resize that follow may move the maximum, but
  // this value has to stay.
  const int reading = Bar()->value();
  EXPECT_LT(reading, Bar()->maximum());
  EXPECT_EQ(Bar()->maximum() - reading, 2 * Bar()->pageStep());
  Say(3);
  Resize(QSize(800, 450));
  EXPECT_EQ(Bar()->value(), reading) << "the view stays where the reader is";
  // Focus can be checked only while the window is active, which the platform may not grant, so an
  // inactive window passes.
  EXPECT_TRUE(input->hasFocus() || !window.isActiveWindow());
  PressKey(input, Qt::Key_PageDown);
  PressKey(input, Qt::Key_PageDown);
  // Two pages down would no longer be sure to reach the end, since three lines were added
  // meanwhile; the third makes up for them, and the bar stops at its maximum.
  PressKey(input, Qt::Key_PageDown);
  EXPECT_TRUE(AtBottom());
  Say(2);
  EXPECT_TRUE(AtBottom()) << "back at the bottom it follows again";
}

TEST_F(ClientWindowTest, EnterInTheKeywordBoxWithNoKeywordSaysSoInTheStatusBar)
{
  Type(keyword, QStringLiteral(".play abba"));
  PressReturn(keyword);
  EXPECT_THAT(world.Lines(), IsEmpty()) << "it is no room line";
  // The client is given the text even though it leads nowhere; the window's part is to explain
  // that in the status bar.
  EXPECT_THAT(world.client.KeywordsFollowed(), ElementsAre(u".play abba"));
  EXPECT_EQ(window.statusBar()->currentMessage(),
            u"\".play abba\" is no keyword or link; lines for the room go into the box under the transcript");

  Type(keyword, QStringLiteral("aol://2719:2-2-secret"));
  PressReturn(keyword);
  EXPECT_EQ(window.statusBar()->currentMessage(), QString()) << "a link that leads somewhere says nothing";
}

TEST_F(ClientWindowTest, AHintShowsInTheEmptyInputBoxAndInTheStatusBarUntilItIsCleared)
{
  const QString hint = QStringLiteral("type .dir /path/to/your/music and press Enter");
  auto* shown = window.findChild<QLabel*>(QStringLiteral("hint"));
  ASSERT_NE(shown, nullptr);
  // One call feeds two places, the placeholder of the input box and a label of its own. An empty
  // hint clears the first and hides the second.
  window.SetHint(hint);
  EXPECT_EQ(input->placeholderText(), hint);
  EXPECT_EQ(shown->text(), hint);
  EXPECT_TRUE(shown->isVisible());
  window.SetHint(QString());
  EXPECT_EQ(input->placeholderText(), QString());
  EXPECT_FALSE(shown->isVisible());
}

TEST_F(ClientWindowTest, ClosingTheWindowOrItsQuitAsksItsProgramToEnd)
{
  int quits = 0;
  window.SetQuitHandler([&] { ++quits; });
  // The close is refused and only the handler is told, so the window stays visible and the program
  // decides when to end.
  EXPECT_FALSE(window.close()) << "the program closes it when it ends";
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(window.isVisible());
  auto* quit = window.findChild<QAction*>(QStringLiteral("quit"));
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(quit->shortcut(), QKeySequence(QKeySequence::Quit));
  // The menu item takes the same way as closing the window, hence the second call of the handler.
  quit->trigger();
  EXPECT_EQ(quits, 2);
}

TEST_F(ClientWindowTest, ALinksAddressLeavesTheStatusBarWithThePointer)
{
  world.Member(QStringLiteral("Alice"), QStringLiteral("see <a href=\"https://example.org/x\">my site</a>"));
  Q_EMIT transcript->highlighted(QUrl(QStringLiteral("https://example.org/x")));
  EXPECT_EQ(window.statusBar()->currentMessage(), u"https://example.org/x");
  QEvent leave(QEvent::Leave);
  // The event goes to the viewport because that is the widget of a scroll area that the pointer
  // enters and leaves.
  QApplication::sendEvent(transcript->viewport(), &leave);
  EXPECT_EQ(window.statusBar()->currentMessage(), QString());
}

TEST_F(ClientWindowTest, TheInputBoxHasTheFocusWhenTheWindowBecomesActive)
{
  window.activateWindow();
  ASSERT_TRUE(WaitForActive());
  EXPECT_TRUE(input->hasFocus());
  // Leaves the focus in the keyword box, so that the check at the end can tell a return to the
  // input box from a focus that was simply restored.
  keyword->setFocus();
  ASSERT_TRUE(keyword->hasFocus());
  QWidget other;
  other.show();
  other.activateWindow();
  // The same bounded wait as `WaitForActive`, for the opposite state. Unless the window really
  // loses activation, activating it again proves nothing.
  for (int i = 0; i < 100 && window.isActiveWindow(); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_FALSE(window.isActiveWindow());
  window.activateWindow();
  ASSERT_TRUE(WaitForActive());
  EXPECT_TRUE(input->hasFocus()) << "not the keyword box, where the focus was left";
}

TEST_F(ClientWindowTest, WhatIsTypedIntoTheTranscriptOrTheMemberListGoesIntoTheInputBox)
{
  world.Member(QStringLiteral("Bob"), QStringLiteral("hi"));
  // The casts give the list one element type. Both widgets go through the same steps in turn, so
  // the second also starts from the box that the first has emptied.
  for (QWidget* clicked : {static_cast<QWidget*>(transcript), static_cast<QWidget*>(members)}) {
    SCOPED_TRACE(clicked->objectName().toStdString());
    Type(clicked, QStringLiteral(".co"));
    // The backspace must reach the input box as well: ".co" becomes ".c", and "ount" makes it
    // ".count".
    PressKey(clicked, Qt::Key_Backspace);
    Type(clicked, QStringLiteral("ount"));
    EXPECT_EQ(input->text(), u".count");
    EXPECT_EQ(world.client.InputText(), u".count");
    // The world keeps the lines of the first round, so the count is compared with the one before
    // Enter and not with a fixed number.
    const std::size_t lines = world.Lines().size();
    PressReturn(clicked);
    EXPECT_EQ(world.Lines().size(), lines + 1);
    EXPECT_EQ(world.Lines().back().text, u".count");
    // A shortcut such as Ctrl+C stays where it was pressed.
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    // The event carries a control character as its text; if it were passed on as typing, the input
    // box would not be empty.
    QApplication::sendEvent(clicked, &copy);
    EXPECT_EQ(input->text(), u"");
  }
}

TEST(ClientWindowLifetime, TheClientOutlivesItsWindow)
{
  World world;
  {
    // Made without a room and destroyed at the end of the block. The line and the signing off that
    // follow would reach a dead window if it had left anything connected to the client.
    clientwindow::ClientWindow window(world.client, nullptr);
  }
  world.Member(QStringLiteral("Alice"), QStringLiteral("still here"));
  world.client.SignOff();
  EXPECT_EQ(world.Lines().size(), 1u);
}

} // namespace
