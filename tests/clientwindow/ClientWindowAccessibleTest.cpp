/*
 * Drives the chat window through Qt's accessibility interfaces and checks what a screen reader
 * would get from it: roles, names, labels, text, links and announcements. The base fixture shows a
 * window over a `World`; lines spoken in the world come out in the window's widgets, which the
 * tests find by object name. For announcements, a `Listener` takes the place of Qt's update
 * handler and records the events it is handed, so its fixture builds it after the window and
 * destroys it first. Those tests are skipped where no accessibility bridge is active. The keyboard
 * tests use the base fixture and send key events or trigger actions directly.
 */
#include "form/Bridge.h"
#include "form/Replies.h"
#include "support/QStringPrinter.h"
#include "support/World.h"
#include "widgets/clientwindow/ClientWindow.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

/** The text of the labels that `object` is labelled by. */
QStringList LabelledBy(QAccessibleInterface* object)
{
  // Asks from the field's own side. `LabelsFor` asks the same question from the label's side, and
  // a field can answer one way and not the other, so the table test needs both.
  QStringList labels;
  for (const auto& [label, relation] : object->relations(QAccessible::Label))
    labels << label->text(QAccessible::Name);
  return labels;
}

/** The text of the labels of `window` that say they label `object`. */
QStringList LabelsFor(const QWidget& window, QAccessibleInterface* object)
{
  QStringList labels;
  // Goes through the window's labels and keeps those whose relation targets the same interface
  // pointer as `object`. This works because Qt hands out one cached interface per widget.
  for (QLabel* label : window.findChildren<QLabel*>()) {
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(label);
    for (const auto& [target, relation] : read->relations(QAccessible::Labelled))
      if (target == object)
        labels << read->text(QAccessible::Name);
  }
  return labels;
}

/** The chat window in a room, read as a screen reader does. */
class ClientWindowAccessibleTest : public ::testing::Test {
protected:
  // The window is shown here because geometry checks such as character rectangles and link
  // positions need a widget that is laid out.
  ClientWindowAccessibleTest() : window(world.client, &world.room) { window.show(); }

  // Finds a widget by object name and gives its accessible interface, or null when there is no
  // such widget. The check here is an EXPECT because a fatal assertion cannot return a value, so
  // callers assert on the result before they use it.
  QAccessibleInterface* Read(const char* objectName) const
  {
    QWidget* widget = window.findChild<QWidget*>(QString::fromLatin1(objectName));
    EXPECT_NE(widget, nullptr) << objectName;
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
  }

  // Declared before the window, which takes the client and the room by reference and pointer: the
  // world is built first and destroyed last.
  World world;
  clientwindow::ClientWindow window;
};

// What one widget should tell a screen reader. The name and the labels are separate expectations:
// the keyword field is named "keyword" while the label beside it reads "Keyword: ", and the input
// box has a name but no label.
struct FieldCase {
  const char* objectName;
  QAccessible::Role role;
  const char* name;
  QStringList labelledBy;
  /** Qt's list reads no label from its side; the label names the list it labels. */
  bool readsItsLabel;
};

TEST_F(ClientWindowAccessibleTest, TheFieldsHaveNamesAndTheLabelsShownBesideThem)
{
  world.Member(QStringLiteral("Bob"), QStringLiteral("hello everyone"));
  const FieldCase cases[] = {
      {"input", QAccessible::EditableText, "message", {}, true},
      {"keyword", QAccessible::EditableText, "keyword", {QStringLiteral("Keyword: ")}, true},
      {"members", QAccessible::List, "members", {QStringLiteral("People here")}, false},
      {"transcript", QAccessible::EditableText, "room", {World::kRoom}, true},
  };
  for (const FieldCase& c : cases) {
    // Puts the object name into failure messages, since the same checks run for four widgets.
    SCOPED_TRACE(c.objectName);
    QAccessibleInterface* field = Read(c.objectName);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->role(), c.role);
    EXPECT_EQ(field->text(QAccessible::Name), QString::fromLatin1(c.name));
    EXPECT_EQ(LabelsFor(window, field), c.labelledBy);
    // The label's side was checked for the whole table just above; the field's side is checked
    // only where the field can answer, which leaves out the member list.
    if (c.readsItsLabel) {
      EXPECT_EQ(LabelledBy(field), c.labelledBy);
    }
  }
}

TEST_F(ClientWindowAccessibleTest, TheTranscriptIsAReadOnlyTextThatOffersNoEditing)
{
  world.Member(QStringLiteral("Bob"), QStringLiteral("hello <b>everyone</b>"));
  world.Owner(QStringLiteral("hi Bob"));
  QAccessibleInterface* transcript = Read("transcript");
  ASSERT_NE(transcript, nullptr);
  EXPECT_TRUE(transcript->state().readOnly);
  EXPECT_TRUE(transcript->state().multiLine);
  EXPECT_FALSE(transcript->state().editable);
  EXPECT_EQ(transcript->editableTextInterface(), nullptr) << "nobody edits the transcript";
  QAccessibleTextInterface* text = transcript->textInterface();
  ASSERT_NE(text, nullptr);
  // The accessible text is the text as shown: the bold tags are gone and the two lines are joined
  // by a single newline, which counts as one character.
  const QString all = QStringLiteral("Bob: hello everyone\nOwner: hi Bob");
  EXPECT_EQ(text->characterCount(), all.size());
  EXPECT_EQ(text->text(0, text->characterCount()), all);
  // Offsets run from the start of the text and the end is exclusive: "Bob: " takes 0 to 4, so 5 to
  // 10 is "hello".
  EXPECT_EQ(text->text(5, 10), QStringLiteral("hello"));
  int start = -1;
  int end = -1;
  // The first line has 19 characters and its newline sits at 19, so the second starts at 20 and
  // offset 22 is the "n" of "Owner". Asking for the line there must give the whole second line
  // without the newline.
  EXPECT_EQ(text->textAtOffset(22, QAccessible::LineBoundary, &start, &end), QStringLiteral("Owner: hi Bob"));
  text->setSelection(0, 5, 10);
  EXPECT_EQ(text->selectionCount(), 1);
  // The selection was made through the accessible interface; the widget's own cursor is read to
  // show that both work on one selection.
  EXPECT_EQ(window.findChild<QTextBrowser*>(QStringLiteral("transcript"))->textCursor().selectedText(),
            QStringLiteral("hello"));
  EXPECT_EQ(text->text(-4, 1000), all) << "offsets out of range are held to the text";
  const QRect first = text->characterRect(0);
  EXPECT_FALSE(first.isEmpty());
  // A round trip: the middle of the first character's rectangle must lead back to offset 0, so
  // both calls have to use the same coordinates.
  EXPECT_EQ(text->offsetAtPoint(first.center()), 0);
}

/** The links among the transcript's children to assistive technologies, in order. */
std::vector<QAccessibleInterface*> Links(QAccessibleInterface* transcript)
{
  // These are borrowed pointers to interfaces that Qt keeps; nobody here deletes them. The list is
  // a snapshot, so it has to be taken again after new lines arrive.
  std::vector<QAccessibleInterface*> links;
  for (int i = 0; i < transcript->childCount(); ++i)
    if (QAccessibleInterface* child = transcript->child(i); child && child->role() == QAccessible::Link)
      links.push_back(child);
  return links;
}

TEST_F(ClientWindowAccessibleTest, TheTranscriptsLinksAreChildrenNamedByTheirTextThatAPressOpens)
{
  std::vector<QUrl> opened;
  // The opener writes into the local vector by reference, so it must not be called once the test
  // body has ended.
  window.SetLinkOpener([&](const QUrl& url) { opened.push_back(url); });
  world.Member(QStringLiteral("Alice"), QStringLiteral("see <a href=\"https://example.org/x\">my <b>own</b> site</a> "
                                                       "or <a href=\"http://example.com/\">that one</a>"));
  QAccessibleInterface* transcript = Read("transcript");
  ASSERT_NE(transcript, nullptr);
  std::vector<QAccessibleInterface*> links = Links(transcript);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0]->text(QAccessible::Name), u"my own site") << "one link, though its text has two formats";
  EXPECT_EQ(links[0]->text(QAccessible::Description), u"https://example.org/x");
  EXPECT_EQ(links[1]->text(QAccessible::Name), u"that one");
  EXPECT_EQ(links[0]->parent(), transcript);
  // The second link ends the line, so it is the last child; this also shows that `indexOfChild`
  // agrees with the numbering `child` uses.
  EXPECT_EQ(transcript->indexOfChild(links[1]), transcript->childCount() - 1);
  EXPECT_TRUE(links[0]->state().linked);

  QAccessibleHyperlinkInterface* hyperlink = links[0]->hyperlinkInterface();
  ASSERT_NE(hyperlink, nullptr);
  const QString all = transcript->textInterface()->text(0, transcript->textInterface()->characterCount());
  // Cuts the link out of the whole text by its own indexes. The end index is exclusive, so the
  // length is simply end minus start.
  EXPECT_EQ(all.mid(hyperlink->startIndex(), hyperlink->endIndex() - hyperlink->startIndex()), u"my own site");
  EXPECT_EQ(hyperlink->anchorTarget(), u"https://example.org/x");

  const QRect where = links[0]->rect();
  EXPECT_FALSE(where.isEmpty());
  // Both `rect` and `childAt` work in screen coordinates, so the middle of the link's rectangle
  // can be passed on without mapping.
  EXPECT_EQ(transcript->childAt(where.center().x(), where.center().y()), links[0]);

  QAccessibleActionInterface* action = links[1]->actionInterface();
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  // The second link is pressed, not the first, so the address that arrives also proves that the
  // press reached the right link.
  action->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(opened, std::vector<QUrl>{QUrl(QStringLiteral("http://example.com/"))});

  world.Member(QStringLiteral("Bob"), QStringLiteral("no link here"));
  world.Member(QStringLiteral("Carol"), QStringLiteral("<a href=\"https://example.net/\">mine</a>"));
  links = Links(transcript);
  ASSERT_EQ(links.size(), 3u) << "a new line's link is read with the rest";
  EXPECT_EQ(links[2]->text(QAccessible::Name), u"mine");
}

TEST_F(ClientWindowAccessibleTest, TheKeywordBarsExpanderIsNamed)
{
  auto* bar = window.findChild<QToolBar*>();
  ASSERT_NE(bar, nullptr);
  // The name is the one Qt itself gives to the button that unfolds a toolbar too narrow for its
  // contents.
  auto* expander = bar->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button"));
  ASSERT_NE(expander, nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(expander)->text(QAccessible::Name),
            QStringLiteral("more of the keyword bar"));
}

/** What the toolkit gives assistive technologies while it lives, as though one listened. */
class Listener {
public:
  // One recorded event. `object` is used only to compare with a widget, and `text` stays empty for
  // event types that `Hear` takes no text from.
  struct Heard {
    QObject* object;
    QAccessible::Event type;
    QString text;
  };

  Listener() : m_wasActive(QAccessible::isActive())
  {
    // Set before the handler is installed, because `Hear` uses the pointer without checking it.
    // The destructor goes the other way round: it puts the old handler back first and clears the
    // pointer last.
    s_listener = this;
    QAccessible::setActive(true);
    m_previous = QAccessible::installUpdateHandler(&Hear);
  }
  ~Listener()
  {
    QAccessible::installUpdateHandler(m_previous);
    QAccessible::setActive(m_wasActive);
    s_listener = nullptr;
  }
  // Not copyable: the static pointer names one listener, and a copy's destructor would restore the
  // handler a second time.
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  /** The names of the notifications that appeared. */
  QStringList Notifications() const
  {
    QStringList names;
    // `Hear` has already dropped shown objects with another role, so the event type is enough to
    // pick out the notifications.
    for (const Heard& h : heard)
      if (h.type == QAccessible::ObjectShow)
        names << h.text;
    return names;
  }
  /** The text that came and went in `object`'s text changes. */
  QStringList TextChanges(QObject* object) const
  {
    QStringList texts;
    for (const Heard& h : heard)
      if (h.object == object && (h.type == QAccessible::TextInserted || h.type == QAccessible::TextRemoved ||
                                 h.type == QAccessible::TextUpdated))
        texts << h.text;
    return texts;
  }

  std::vector<Heard> heard;

private:
  // A plain static function, as Qt's handler type requires; it reaches the recorder through
  // `s_listener`. The text is copied out at once because the event lasts only for the call.
  static void Hear(QAccessibleEvent* event)
  {
    QString text;
    switch (event->type()) {
    case QAccessible::TextInserted:
      text = static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
      break;
    case QAccessible::TextRemoved:
      text = static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
      break;
    case QAccessible::TextUpdated: {
      auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
      // Both halves of a replacement go into one string: "a" replaced by "b" is recorded as "a|b".
      text = update->textRemoved() + u'|' + update->textInserted();
      break;
    }
    case QAccessible::ObjectShow:
      if (QAccessibleInterface* shown = event->accessibleInterface()) {
        text = shown->text(QAccessible::Name);
        // Returns without recording, so that menus, dialogs and other widgets being shown do not
        // count as announcements.
        if (shown->role() != QAccessible::Notification)
          return;
      }
      break;
    default:
      break;
    }
    s_listener->heard.push_back({event->object(), event->type(), text});
  }

  static inline Listener* s_listener = nullptr;
  bool m_wasActive;
  QAccessible::UpdateHandler m_previous = nullptr;
};

void Type(QWidget* widget, const QString& text)
{
  for (const QChar c : text) {
    // The character travels as the event's text, and that is what a line edit inserts, so the key
    // code can stay unknown.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
  }
}

/**
 * The window with assistive technologies listening. The toolkit tells them nothing where the
 * platform has no accessibility bridge (the offscreen one): these tests run under X (a ctest case of
 * their own, in the slow label) and are skipped elsewhere.
 */
class RoomAnnouncementTest : public ClientWindowAccessibleTest {
protected:
  void SetUp() override
  {
    // The bridge turns on once the accessibility bus has answered it.
    QElapsedTimer waited;
    waited.start();
    // The wait ends when the bridge is active, at once on the offscreen platform, or after 20
    // seconds. Skipping in `SetUp` keeps the test body from running.
    while (!QAccessible::isActive() && QGuiApplication::platformName() != u"offscreen" && waited.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!QAccessible::isActive())
      GTEST_SKIP() << "the platform " << QGuiApplication::platformName().toStdString()
                   << " has no accessibility bridge";
  }
  QLineEdit* Input() const { return window.findChild<QLineEdit*>(QStringLiteral("input")); }
  // Being a member of the derived fixture, it is built after the window has been shown and
  // destroyed before it, so it hears none of the window's construction or destruction.
  Listener listener;
};

TEST_F(RoomAnnouncementTest, EveryNewRoomLineIsToldOnceAsThePlainTextShown)
{
  QWidget* focused = QApplication::focusWidget();
  world.Member(QStringLiteral("Bob"), QStringLiteral("hello <b>everyone</b>"));
  ChatSend(ReplyPrefix + QStringLiteral("now playing \u203A beatles - help [00:08]"));
  world.Owner(QStringLiteral("fine   thanks"));
  EXPECT_THAT(listener.Notifications(),
              ElementsAre(u"Bob: hello everyone", u"Owner: -\u203A now playing \u203A beatles - help [00:08]",
                          u"Owner: fine thanks"));
  EXPECT_EQ(QApplication::focusWidget(), focused) << "the focus stays where it was";
  for (const QString& told : listener.Notifications())
    EXPECT_FALSE(told.contains(u'<')) << told.toStdString();
}

TEST_F(RoomAnnouncementTest, ARepliesWayThroughTheInputLineIsNeverHeardAndTheDraftNeverRetyped)
{
  QLineEdit* input = Input();
  ASSERT_NE(input, nullptr);
  // A draft is typed and must be heard before the record is cleared. Without this the empty result
  // further down could also mean that the listener hears nothing.
  Type(input, QStringLiteral("hlo"));
  ASSERT_EQ(input->text(), QStringLiteral("hlo"));
  EXPECT_FALSE(listener.TextChanges(input).isEmpty()) << "the person's own typing is heard";
  listener.heard.clear();

  ChatSend(ReplyPrefix + QStringLiteral("total mp3s \u203A 4"));
  EXPECT_EQ(input->text(), QStringLiteral("hlo")) << "the draft is kept";
  EXPECT_THAT(listener.TextChanges(input), IsEmpty());
  for (const Listener::Heard& h : listener.heard)
    EXPECT_FALSE(h.object == input && h.text.contains(QStringLiteral("<font"))) << h.text.toStdString();
  EXPECT_THAT(listener.Notifications(), ElementsAre(u"Owner: -\u203A total mp3s \u203A 4"));
}

TEST_F(RoomAnnouncementTest, ALineRecalledWithUpIsHeardAsThePersonsOwnTyping)
{
  QLineEdit* input = Input();
  ASSERT_NE(input, nullptr);
  Type(input, QStringLiteral("hi all"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QApplication::sendEvent(input, &enter);
  ASSERT_EQ(input->text(), QString());
  // Drops the events from typing and sending, so that "hi all" can be found below only if the Up
  // key brought it.
  listener.heard.clear();

  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QApplication::sendEvent(input, &up);
  EXPECT_EQ(input->text(), QStringLiteral("hi all"));
  EXPECT_THAT(listener.TextChanges(input), ::testing::Contains(QStringLiteral("hi all")));
}

using ClientWindowKeyboardTest = ClientWindowAccessibleTest;

TEST_F(ClientWindowKeyboardTest, AltWithALetterNeverTypesIntoTheInputLineOrTheKeywordBox)
{
  for (const char* name : {"input", "keyword"}) {
    auto* line = window.findChild<QLineEdit*>(QString::fromLatin1(name));
    ASSERT_NE(line, nullptr);
    line->setFocus();
    for (const auto& [key, text] : {std::pair{Qt::Key_F, "f"}, std::pair{Qt::Key_O, "o"}, std::pair{Qt::Key_3, "3"}}) {
      // The event carries the letter as its text, as a real Alt press may, so an unfiltered line
      // edit could insert it. Shift is tried too, with the upper-case text; "3" stays "3".
      QKeyEvent press(QEvent::KeyPress, key, Qt::AltModifier, QString::fromLatin1(text));
      QApplication::sendEvent(line, &press);
      QKeyEvent shifted(QEvent::KeyPress, key, Qt::AltModifier | Qt::ShiftModifier,
                        QString::fromLatin1(text).toUpper());
      QApplication::sendEvent(line, &shifted);
    }
    EXPECT_EQ(line->text(), QString()) << name;
    // The counterpart: the same box must still take plain letters, or the empty text above would
    // prove nothing.
    Type(line, QStringLiteral("fo"));
    EXPECT_EQ(line->text(), QStringLiteral("fo")) << name << ": without Alt the letters type";
  }
}

TEST_F(ClientWindowKeyboardTest, GoToThePanelIsAMenuItemWithF6OnceThereIsAPanel)
{
  auto* toPanel = window.findChild<QAction*>(QStringLiteral("toPanel"));
  ASSERT_NE(toPanel, nullptr);
  EXPECT_FALSE(toPanel->isVisible()) << "no panel to go to";
  int opened = 0;
  window.SetPanelOpener([&opened] { ++opened; });
  EXPECT_TRUE(toPanel->isVisible());
  EXPECT_EQ(toPanel->shortcut(), QKeySequence(Qt::Key_F6));
  EXPECT_EQ(toPanel->text(), QStringLiteral("Go to the &Panel"));
  toPanel->trigger();
  EXPECT_EQ(opened, 1);
}

TEST_F(ClientWindowKeyboardTest, F10OpensTheMenuBar)
{
  auto* openMenu = window.findChild<QAction*>(QStringLiteral("openMenu"));
  ASSERT_NE(openMenu, nullptr);
  EXPECT_EQ(openMenu->shortcut(), QKeySequence(Qt::Key_F10));
  // Makes sure no popup is open beforehand, so the one found after the trigger is the one it
  // opened.
  ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
  openMenu->trigger();
  auto* opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(opened, nullptr) << "a menu of the bar is open";
  EXPECT_EQ(opened->title(), QStringLiteral("&Client"));
  // An open popup would stay the application's active one and get in the way of later checks.
  opened->close();
}

TEST_F(RoomAnnouncementTest, WhatPlaysIsToldOnceEachTimeTheSongChangesNeverAsItsSecondsPass)
{
  // Sets the text first and the subject second, so the text is already in place when the subject
  // changes.
  const auto status = [this](const char* text, const char* subject) {
    window.SetStatusLine(QString::fromUtf8(text));
    window.SetStatusSubject(QString::fromUtf8(subject));
  };
  // Eight updates give three announcements: the first abba, the first cher, and cher again after
  // the subject was emptied. Ticking seconds and a pause keep the subject and so say nothing, and
  // emptying it is silent as well.
  status("Playing: abba  00:00 / 03:35", "/music/abba.mp3");
  status("Playing: abba  00:01 / 03:35", "/music/abba.mp3");
  status("Paused: abba  00:01 / 03:35", "/music/abba.mp3");
  status("Playing: abba  00:02 / 03:35", "/music/abba.mp3");
  status("Playing: cher  00:00 / 04:01", "/music/cher.mp3");
  status("Playing: cher  00:01 / 04:01", "/music/cher.mp3");
  status("", "");
  status("Playing: cher  00:00 / 04:01", "/music/cher.mp3");
  EXPECT_THAT(listener.Notifications(), ElementsAre(u"Playing: abba  00:00 / 03:35", u"Playing: cher  00:00 / 04:01",
                                                    u"Playing: cher  00:00 / 04:01"));
}

} // namespace
