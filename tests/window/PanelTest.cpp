/*
 * Checks the panel widget against the form it draws: its window flags, the places, captions and
 * colours of its labels and lists, and its answers to mouse, commands and window moves. Input
 * comes in by three ways: the Mouse class sends events to the widgets, World passes in lines as
 * the owner, and some tests write the form's fields and call Changed(). The outcome is read back
 * from the widgets, the replies and the player. The form counts in twips and the widgets in
 * pixels, 15 twips to one, so numbers are converted wherever the two meet.
 */
#include "engine/CommandTable.h"
#include "form/ListBox.h"
#include "form/Placement.h"
#include "OpenPanel.h"
#include "support/QStringPrinter.h"
#include "support/World.h"
#include "widgets/panel/Panel.h"
#include "widgets/panel/PanelFace.h"
#include "widgets/panel/PanelLabel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QToolTip>
#include <QWindow>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const QString kFilesTitle = QStringLiteral("tunzel by morvo: viewing mp3s");
const QString kCommandsTitle = QStringLiteral("tunzel by morvo: viewing c-coms");
const QColor kWhite(255, 255, 255);
const QColor kLightGrey(192, 192, 192);

/** The middle of a label, in the panel's pixels. */
QPoint Middle(const Label& label) { return {(label.left + label.width / 2) / 15, (label.top + label.height / 2) / 15}; }

/**
 * A person's mouse over the panel: a press goes to whatever the panel shows at that pixel, and the
 * release to the widget that got the press, wherever the pointer is then, as the pointer grab does.
 */
class Mouse {
public:
  explicit Mouse(Panel& panel) : m_panel(panel) {}

  // Returns the child under the pointer, or null when the panel itself lies bare there; the panel
  // then gets the press. Tests compare the result with the widget they meant to hit, so that a
  // click on the wrong place does not pass unnoticed.
  QWidget* Press(QPoint at, Qt::MouseButton button = Qt::LeftButton)
  {
    QWidget* target = m_panel.childAt(at);
    m_grabbed = target ? target : &m_panel;
    Send(QEvent::MouseButtonPress, at, button, button);
    return target;
  }
  void Release(QPoint at, Qt::MouseButton button = Qt::LeftButton)
  {
    // The grab is a QPointer, which turns null if the press destroyed its widget; the release is
    // then dropped instead of being sent to a dead object.
    if (m_grabbed)
      Send(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
  }
  void Click(QPoint at, Qt::MouseButton button = Qt::LeftButton)
  {
    Press(at, button);
    Release(at, button);
  }
  // Qt reports a double click as press, release, double click, release: the third event stands in
  // for a second press. It goes to the widget of the first click, because a release does not clear
  // the grab.
  void DoubleClick(QPoint at)
  {
    Click(at);
    Send(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    Release(at);
  }

private:
  // `button` is the one that changed and `held` the buttons down after the event, so a release
  // passes NoButton there, as Qt itself does.
  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
  {
    // Widgets read the position in their own pixels. A release away from the grabbed widget thus
    // gets a point outside its rectangle, which is how a label can tell that it was not clicked.
    const QPoint local = m_grabbed->mapFrom(&m_panel, at);
    QMouseEvent event(type, QPointF(local), QPointF(m_grabbed->mapToGlobal(local)), button, held, Qt::NoModifier);
    QApplication::sendEvent(m_grabbed, &event);
  }

  Panel& m_panel;
  QPointer<QWidget> m_grabbed;
};

/** tunzel loaded in a room, its panel on the (offscreen) screen. */
class PanelTest : public ::testing::Test {
protected:
  std::unique_ptr<Panel> Open() { return OpenPanel(world); }

  template <typename T = QWidget>
  T* Widget(const char* name) const
  {
    // An ASSERT needs a function that returns void, so a wrong name is reported here and null goes
    // back to the caller.
    T* widget = panel->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  PanelLabel* LabelWidget(const char* name) const { return Widget<PanelLabel>(name); }
  QListWidget* List(const char* name) const { return Widget<QListWidget>(name); }
  /** The middle of the list's entry `row`, in the panel's pixels. */
  QPoint Entry(const char* list, int row) const
  {
    QListWidget* widget = List(list);
    // `visualItemRect` counts from the list's viewport, not from its frame, hence the mapping from
    // there. The row must exist, as `item` gives null for one that does not.
    return widget->viewport()->mapTo(panel.get(), widget->visualItemRect(widget->item(row)).center());
  }
  QString Title() const { return LabelWidget("Label1")->Caption(); }

  // The order of these three matters: the panel is opened on the world and the mouse holds a
  // reference to the panel, so they are built downwards and destroyed upwards.
  World world;
  std::unique_ptr<Panel> panel = Open();
  Mouse mouse{*panel};
};

TEST_F(PanelTest, IsASmallBorderlessToolWindowAboveAllOthers)
{
  // The form's 2640 x 1815 twips at 15 to the pixel.
  EXPECT_EQ(panel->size(), QSize(176, 121));
  const Qt::WindowFlags flags = panel->windowFlags();
  // The window type is a value of several bits that other types share, so it is masked out and
  // compared whole; `testFlag` would accept a splash screen as a tool window too.
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool) << "a tool window has no taskbar button";
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(panel->isVisible());
}

TEST_F(PanelTest, EAndOkSayWhatTheyDoWhenThePointerRestsOnThem)
{
  // Qt tests for an active window before it sends a help event. The events below are sent directly
  // and skip that test, so the attribute needs its own check.
  EXPECT_TRUE(panel->testAttribute(Qt::WA_AlwaysShowToolTips)) << "the panel is never the active window";
  struct Case {
    const char* label;
    const char* tip;
  };
  for (const Case& c :
       {Case{"Label7", "end tunzel"}, Case{"Label4", "hide this panel (.files or .coms shows it again)"}}) {
    SCOPED_TRACE(c.label);
    PanelLabel* label = LabelWidget(c.label);
    ASSERT_NE(label, nullptr);
    QHelpEvent help(QEvent::ToolTip, label->rect().center(), label->mapToGlobal(label->rect().center()));
    QApplication::sendEvent(label, &help);
    EXPECT_EQ(QToolTip::text(), QString::fromUtf8(c.tip));
    QToolTip::hideText();
  }
}

TEST_F(PanelTest, OpensCentredOnThePrimaryScreenWhoseSizeTheFormHolds)
{
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(panel->geometry().center(), screen.center());
  EXPECT_EQ(world.form.screenWidth, screen.width() * 15);
  EXPECT_EQ(world.form.screenHeight, screen.height() * 15);
  // The division drops a part of a pixel that the form's twips may hold.
  EXPECT_EQ(panel->pos(), QPoint(world.form.left / 15, world.form.top / 15));
}

TEST_F(PanelTest, ShowsTheTitleTheFilesAndTheButtonsInTheirPlaces)
{
  EXPECT_EQ(Title(), kFilesTitle);
  EXPECT_EQ(LabelWidget("Label1")->geometry(), QRect(23, 6, 139, 13));
  EXPECT_EQ(LabelWidget("Label7")->Caption(), QStringLiteral("e"));
  EXPECT_EQ(LabelWidget("Label2")->Caption(), QStringLiteral("&files"));
  EXPECT_EQ(LabelWidget("Label2")->geometry(), QRect(104, 103, 17, 13));
  EXPECT_EQ(LabelWidget("Label3")->geometry(), QRect(128, 103, 25, 13));
  EXPECT_EQ(LabelWidget("Label4")->geometry(), QRect(157, 103, 11, 13));
  EXPECT_EQ(LabelWidget("Label1")->Colour(), kWhite);
  EXPECT_EQ(LabelWidget("Label2")->Colour(), QColor(0, 0, 128));
  EXPECT_FALSE(LabelWidget("Label6")->isVisibleTo(panel.get())) << "\"loop: off\" is never shown";

  QListWidget* files = List("File1");
  EXPECT_EQ(files->geometry(), QRect(8, 29, 161, 68));
  ASSERT_EQ(files->count(), 3);
  EXPECT_EQ(files->item(2)->text(), QStringLiteral("cher.mp3"));
  EXPECT_EQ(files->palette().color(QPalette::Base), kLightGrey);
  // Both lists exist all the time, and a view is chosen by moving them: the one in use stands at y
  // 29, the other at 333, outside a panel 121 pixels high.
  EXPECT_GE(List("lstcoms")->y(), panel->height()) << "the command help starts below the visible area";
  // `childAt` finds the list's viewport, which is the widget that takes the mouse; the list is its
  // parent.
  EXPECT_EQ(panel->childAt(Entry("File1", 0))->parentWidget(), files);
}

/** The box around the pixels of `colour` in rows from `top` down. */
/** Whether `pixel` is drawn in `colour`, or nearly so where the smoothed letters' edges blend. */
bool Near(QRgb pixel, QRgb colour)
{
  // The limit holds for each channel alone. Against navy (0, 0, 128) a pixel of (30, 30, 150)
  // counts, while one of light grey is 192 off in red and does not.
  constexpr int kTolerance = 40;
  return qAbs(qRed(pixel) - qRed(colour)) <= kTolerance && qAbs(qGreen(pixel) - qGreen(colour)) <= kTolerance &&
         qAbs(qBlue(pixel) - qBlue(colour)) <= kTolerance;
}

/** Where the image shows `colour`, from row `top` down. */
QRect Ink(const QImage& image, QRgb colour, int top = 0)
{
  // Starts as a null rectangle, which a union ignores, so the first matching pixel becomes the
  // box. With no match the box comes back empty, and the callers test for that.
  QRect box;
  for (int y = top; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (Near(image.pixel(x, y), colour))
        box |= QRect(x, y, 1, 1);
  return box;
}

TEST_F(PanelTest, AnAmpersandUnderlinesTheLetterAfterItAndIsNotShown)
{
  PanelLabel* label = LabelWidget("Label2");
  const QRgb navy = qRgb(0, 0, 128);
  const QImage marked = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The same label is drawn again without the mark, so that font, size and colour are equal and
  // the two images differ by the underline alone.
  label->SetCaption(QStringLiteral("files"));
  const QImage plain = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QFontMetrics metrics(label->font());
  // None of the letters in "files" reaches below the baseline, so ink from this row down can come
  // only from the underline.
  const int belowBaseline = metrics.ascent() + 1;

  ASSERT_FALSE(Ink(plain, navy).isEmpty());
  EXPECT_TRUE(Ink(plain, navy, belowBaseline).isEmpty()) << "\"files\" has nothing below its baseline";
  const QRect underline = Ink(marked, navy, belowBaseline);
  ASSERT_FALSE(underline.isEmpty()) << "a line under the caption";
  EXPECT_EQ(underline.height(), 1);
  EXPECT_LE(underline.right(), metrics.horizontalAdvance(u'f')) << "under the \"f\" alone";
  EXPECT_NEAR(Ink(marked, navy).right(), Ink(plain, navy).right(), 1) << "the \"&\" itself takes no room";
}

TEST_F(PanelTest, StayOnTopPutsThePanelAboveTheOthersAgain)
{
  panel->setWindowFlag(Qt::WindowStaysOnTopHint, false);
  // Changing a window flag hides a widget in Qt, so the panel has to be shown again before the
  // call under test. StayOnTop() sets the flag back and must not leave the panel hidden by the
  // same effect.
  panel->show();
  StayOnTop(world.form);
  EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(panel->isVisible()) << "a shown panel stays shown";
}

struct ViewCase {
  const char* name;
  const char* button;
  // A pointer to member, because the table is built before a form exists; the test applies it to
  // its own form to find where to click.
  Label Form1::*label;
  bool visible;
  QString title;
  int File1Y;
  int lstcomsY;
  QString reply;
};

void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

class ViewButtonTest : public PanelTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(ViewButtonTest, ClickingAButtonSwitchesTheViewAndSaysSoInTheRoom)
{
  const ViewCase& c = GetParam();
  // The panel opens in the files view, so "Files" would change nothing without this click. The
  // "Coms" case needs the files view as its start and skips it.
  if (c.label != &Form1::Label3)
    mouse.Click(Middle(world.form.Label3)); // start in the commands view
  // Drops the reply to the click above, so that exactly one reply is left to compare.
  world.ClearLines();
  ASSERT_EQ(mouse.Press(Middle(world.form.*c.label)), LabelWidget(c.button));
  mouse.Release(Middle(world.form.*c.label));
  EXPECT_EQ(panel->isVisible(), c.visible);
  EXPECT_EQ(Title(), c.title);
  EXPECT_EQ(List("File1")->y(), c.File1Y);
  EXPECT_EQ(List("lstcoms")->y(), c.lstcomsY);
  EXPECT_THAT(world.Replies(), ElementsAre(c.reply));
}

// "Ok" expects the title and places of the commands view: hiding the panel leaves the view as it
// was.
INSTANTIATE_TEST_SUITE_P(Buttons, ViewButtonTest,
                         ::testing::Values(ViewCase{"Coms", "Label3", &Form1::Label3, true, kCommandsTitle, 333, 29,
                                                    QStringLiteral("viewing commands")},
                                           ViewCase{"Files", "Label2", &Form1::Label2, true, kFilesTitle, 29, 333,
                                                    QStringLiteral("viewing mp3 files")},
                                           ViewCase{"Ok", "Label4", &Form1::Label4, false, kCommandsTitle, 333, 29,
                                                    QStringLiteral("main window hidden")}),
                         [](const ::testing::TestParamInfo<ViewCase>& p) { return std::string(p.param.name); });

TEST_F(PanelTest, AButtonSinksWhileHeldAndAReleaseOffItClicksNothing)
{
  const std::pair<const char*, Label Form1::*> buttons[] = {
      {"Label2", &Form1::Label2}, {"Label3", &Form1::Label3}, {"Label4", &Form1::Label4}};
  for (const auto& [name, label] : buttons)
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
      PanelLabel* widget = LabelWidget(name);
      mouse.Press(Middle(world.form.*label), button);
      // Held, a label's top goes from 1540 to 1560 twips. That is 102.67 pixels, rounded to 103,
      // and then 104.
      EXPECT_EQ(widget->y(), 104) << name << " held";
      // This point lies in the row of the buttons but left of all three, which start at x 104.
      mouse.Release(QPoint(20, 110), button);
      EXPECT_EQ(widget->y(), 103) << name << " released";
    }
  EXPECT_THAT(world.Replies(), IsEmpty());
  EXPECT_EQ(Title(), kFilesTitle);
  EXPECT_TRUE(panel->isVisible());
}

TEST_F(PanelTest, PressingEAndReleasingAnywhereClosesTheProgram)
{
  PanelLabel* e = LabelWidget("Label7");
  ASSERT_EQ(mouse.Press(Middle(world.form.Label7), Qt::RightButton), e);
  // 90 + 20 = 110 twips, which is 7.33 pixels and is drawn at 7.
  EXPECT_EQ(e->y(), 7);
  EXPECT_EQ(world.unloads, 0);
  EXPECT_TRUE(panel->isVisible());
  // The point is over the files list, yet the release still goes to the "e", which holds the grab.
  // Unlike the other buttons, this one acts wherever the release happens.
  mouse.Release(QPoint(80, 60), Qt::RightButton);
  EXPECT_EQ(e->y(), 6);
  EXPECT_EQ(world.unloads, 1);
  EXPECT_FALSE(panel->isVisible()) << "the program ends with its window";
  ASSERT_EQ(world.Replies().size(), 1);
  EXPECT_THAT(world.Replies().front().toStdString(), ::testing::HasSubstr("unload ["));
}

TEST_F(PanelTest, ThePointerIsAHandOverTheWindowTheTitleTheStripAndTheFiles)
{
  const QImage hand = HandImage();
  const QCursor cursor = HandCursor();
  ASSERT_EQ(cursor.shape(), Qt::BitmapCursor);
  const QPoint tip = cursor.hotSpot();
  ASSERT_TRUE(hand.rect().contains(tip));
  EXPECT_GT(qAlpha(hand.pixel(tip)), 0) << "the hot spot lies on the hand";
  // The tip is the topmost part of the hand, so all rows above the hot spot must be fully
  // transparent.
  for (int y = 0; y < tip.y(); ++y)
    for (int x = 0; x < hand.width(); ++x)
      EXPECT_EQ(qAlpha(hand.pixel(x, y)), 0) << "nothing of the hand lies above the raised fingertip";

  // For a list the cursor is read from the viewport, since that is the widget under the pointer.
  for (QWidget* widget :
       {static_cast<QWidget*>(panel.get()), Widget("Label1"), Widget("Label5"), List("File1")->viewport()}) {
    EXPECT_EQ(widget->cursor().shape(), Qt::BitmapCursor) << widget->objectName().toStdString();
    EXPECT_EQ(widget->cursor().hotSpot(), tip) << widget->objectName().toStdString();
  }
  EXPECT_EQ(List("lstcoms")->viewport()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(PanelTest, RedrawsWhatTheFormHoldsOnEveryChange)
{
  struct Change {
    const char* what;
    std::function<void(Form1&)> change;
    std::function<bool()> shown;
  };
  // The entries run in order on one form and build on each other: "showing" can prove something
  // only because "hiding" came before it. The tops also test the rounding to pixels: 5000 twips is
  // 333.33 and gives 333, 430 is 28.67 and gives 29.
  const Change changes[] = {
      {"a title", [](Form1& f) { f.Label1.caption = QStringLiteral("new title"); },
       [&] { return Title() == QStringLiteral("new title"); }},
      {"a colour",
       [](Form1& f) {
         f.Label7.foreColor = {192, 192, 192};
       },
       [&] { return LabelWidget("Label7")->Colour() == kLightGrey; }},
      {"a label's top", [](Form1& f) { f.Label4.top = 1560; }, [&] { return LabelWidget("Label4")->y() == 104; }},
      {"the lists' tops", [](Form1& f) { f.File1Top = 5000, f.lstcomsTop = 430; },
       [&] { return List("File1")->y() == 333 && List("lstcoms")->y() == 29; }},
      {"the position", [](Form1& f) { f.left = 1500, f.top = 3000; }, [&] { return panel->pos() == QPoint(100, 200); }},
      {"hiding", [](Form1& f) { f.visible = false; }, [&] { return panel->isHidden(); }},
      {"showing", [](Form1& f) { f.visible = true; }, [&] { return panel->isVisible(); }},
  };
  for (const Change& c : changes) {
    c.change(world.form);
    // The form's fields are plain data, and writing one tells nobody. This check also makes sure
    // that the condition was not true before, which would make the one after Changed() worthless.
    EXPECT_FALSE(c.shown()) << c.what << " shows before the form says it changed";
    world.form.Changed();
    EXPECT_TRUE(c.shown()) << c.what;
  }
}

TEST_F(PanelTest, ListsFollowTheFormsLists)
{
  // The command view lists the help of the table's rows, sorted.
  QListWidget* help = List("lstcoms");
  // The expected order comes from a ListBox of its own, filled with the same help, so the test
  // holds no copy of the commands.
  ListBox sorted;
  sorted.SetItems(CommandHelp());
  ASSERT_EQ(help->count(), sorted.ListCount());
  for (int i = 0; i < help->count(); ++i)
    EXPECT_EQ(help->item(i)->text(), sorted.List(i)) << i;

  world.Library({QStringLiteral("zz top.mp3")});
  QListWidget* files = List("File1");
  ASSERT_EQ(files->count(), 1);
  EXPECT_EQ(files->item(0)->text(), QStringLiteral("zz top.mp3"));

  // From here the selection is followed both ways: first from the form to the widget, then by a
  // click from the widget to the form.
  world.form.File1.SetListIndex(0);
  EXPECT_EQ(files->currentRow(), 0);
  world.Library({QStringLiteral("a.mp3"), QStringLiteral("b.mp3")});
  mouse.Click(Entry("File1", 1));
  EXPECT_EQ(world.form.File1.ListIndex(), 1) << "a click selects the entry in the form";
  EXPECT_TRUE(world.player.Opened().isEmpty()) << "a single click plays nothing";
}

class DoubleClickTest : public PanelTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DoubleClickTest, DoubleClickingAFilePlaysItInAnyMode)
{
  world.Listen();
  if (*GetParam() != '\0')
    world.Owner(QString::fromUtf8(GetParam()));
  world.ClearLines();
  mouse.DoubleClick(Entry("File1", 2));
  world.Settle();
  ASSERT_FALSE(world.player.Opened().isEmpty());
  EXPECT_TRUE(world.player.Opened().back().endsWith(QStringLiteral("/cher.mp3")))
      << world.player.Opened().back().toStdString();
  EXPECT_EQ(world.player.PlayState(), 2);
  EXPECT_EQ(world.form.File1.ListIndex(), 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, DoubleClickTest, ::testing::Values("", ".play ab", ".exit"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           // A test's name may hold only letters, digits and underscores, so the
                           // command lines with their dots and blanks are given words instead.
                           const std::string line = p.param;
                           return line.empty()      ? std::string("Commands")
                                  : line == ".exit" ? "ExitConfirmation"
                                                    : "Selection";
                         });

TEST_F(PanelTest, TheTitleAndTheEGoGreyWhileAnotherProgramIsActive)
{
  // The signal is emitted by hand, so no second program is needed. The colours are read on the
  // next line, so the panel has to answer within the signal.
  Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_EQ(LabelWidget("Label1")->Colour(), kLightGrey);
  EXPECT_EQ(LabelWidget("Label7")->Colour(), kLightGrey);
  EXPECT_EQ(LabelWidget("Label2")->Colour(), QColor(0, 0, 128)) << "the buttons keep their colour";
  Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(LabelWidget("Label1")->Colour(), kWhite);
  EXPECT_EQ(LabelWidget("Label7")->Colour(), kWhite);
}

TEST_F(PanelTest, AClickOnThePanelLeavesTheKeyboardFocusWhereItWas)
{
  EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  QLineEdit typing;
  typing.show();
  typing.activateWindow();
  typing.setFocus();
  // Activation arrives through the event loop, so the test waits for it, but gives up after 100
  // rounds instead of hanging.
  for (int i = 0; i < 100 && !typing.hasFocus(); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(typing.hasFocus());
  // Clicks a list and then a label: neither kind of widget may draw the focus away from the line
  // edit.
  mouse.Click(Entry("File1", 1));
  mouse.Click(Middle(world.form.Label3));
  EXPECT_EQ(world.form.File1.ListIndex(), 1) << "the click selected the file";
  EXPECT_EQ(Title(), kCommandsTitle);
  EXPECT_TRUE(typing.hasFocus());
  EXPECT_EQ(QApplication::focusWidget(), &typing);
}

TEST_F(PanelTest, WhereTheWindowManagerMovesThePanelItStays)
{
  const QPoint moved = panel->pos() + QPoint(-150, 90);
  // Moves the native window past the panel's own code, which learns of the new place only from the
  // move event.
  panel->windowHandle()->setPosition(moved); // as the window manager's own move reports it
  QCoreApplication::processEvents();
  ASSERT_EQ(panel->pos(), moved);
  EXPECT_EQ(QPoint(world.form.left, world.form.top), moved * 15);
  // The click and the command each make the panel take over the form's state. Had the form kept
  // the old place, one of them would put the panel back there; the two replies show that both were
  // handled.
  mouse.Click(Middle(world.form.Label2));
  world.Owner(QStringLiteral(".files"));
  EXPECT_EQ(world.Replies().size(), 2);
  EXPECT_EQ(panel->pos(), moved) << "nothing moves it back";
}

TEST_F(PanelTest, FilesAndComsShowAPanelThatWasIconified)
{
  for (const char* command : {".files", ".coms"}) {
    panel->showMinimized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(panel->isMinimized());
    world.Owner(QString::fromUtf8(command));
    EXPECT_FALSE(panel->isMinimized()) << command;
    EXPECT_TRUE(panel->isVisible()) << command;
  }
}

TEST_F(PanelTest, TheListsScrollBarIsAGreyHandleInALighterGroove)
{
  world.Owner(QStringLiteral(".coms"));
  QScrollBar* bar = List("lstcoms")->verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  ASSERT_EQ(bar->value(), 0);
  const QImage image = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The list stands at its top: the handle lies right under the up arrow, the groove shows above
  // the down arrow. Each is measured in its middle, away from the bevels.
  const int w = image.width();
  // Averages the grey of 3 x 3 pixels, hence the division by 9, so that a single odd pixel does
  // not decide.
  const auto lightness = [&](int y) {
    int sum = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        sum += qGray(image.pixel(w / 2 + dx, y + dy));
    return sum / 9;
  };
  // The arrows are taken to be as high as the bar is wide. On a bar 16 wide and 60 high the rows
  // read are 21, just under the up arrow, and 39, just above the down arrow.
  const int handle = lightness(w + 5);
  const int groove = lightness(image.height() - w - 5);
  EXPECT_LT(handle, 230) << "the handle is not white";
  EXPECT_GT(groove, handle + 10) << "the groove is lighter than the handle";
}

TEST_F(PanelTest, DraggingTheTitleMovesThePanelWithTheCursorAndSnapsItOnRelease)
{
  // The cursor is in screen pixels and starts at the panel's point (60, 12), the same point that
  // the press below uses.
  win32::POINT cursor{panel->x() + 60, panel->y() + 12};
  world.desktop.SetCursorSource([&] { return cursor; });
  const QPoint start = panel->pos();
  QPoint during;
  // All steps are posted before the press, because the press runs the drag and returns only after
  // the release. The panel's place is taken between the two moves.
  world.loop.PostAt(world.loop.Now() + 0.1, [&] { cursor = {cursor.x + 40, cursor.y + 30}; });
  world.loop.PostAt(world.loop.Now() + 0.2, [&] { during = panel->pos(); });
  world.loop.PostAt(world.loop.Now() + 0.3, [&] { cursor = {60 + 10, 300}; }); // 10 pixels from the left edge
  world.loop.PostAt(world.loop.Now() + 0.4, [&] { mouse.Release(QPoint(60, 12)); });
  ASSERT_EQ(mouse.Press(QPoint(60, 12)), Widget("Label1"));
  EXPECT_EQ(during, start + QPoint(40, 30));
  // The cursor at x 70, less the grip of 60, leaves the panel 10 pixels from the edge, near enough
  // to snap to 0. Downwards 300 - 12 = 288 is far from the top and stays.
  EXPECT_EQ(panel->pos(), QPoint(0, 300 - 12));
}

} // namespace
