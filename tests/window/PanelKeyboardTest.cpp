/*
 * Sends key events straight to the panel's widgets and checks what follows: where the focus
 * stands, what is said in the room, what the player opens and where the window goes. The fixture
 * opens the panel on a World and counts in `exits` how often the panel hands the keyboard back.
 * Tests call TakeKeyboard() first, because before it the panel accepts no focus and answers no
 * shortcut. Results are read from the panel, the world's replies and the form, which holds
 * positions in twips, 15 to a pixel.
 */
#include "form/Form1.h"
#include "OpenPanel.h"
#include "support/QStringPrinter.h"
#include "support/World.h"
#include "widgets/panel/Panel.h"
#include "widgets/panel/PanelLabel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QScreen>
#include <QWindow>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// `sendEvent` delivers before it returns, so the effect can be checked on the next line and the
// events may live on the stack. The release goes to the widget that got the press, even when the
// press has moved the focus or hidden the panel.
void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString())
{
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(widget, &release);
}

/** tunzel loaded with three songs, its panel on the (offscreen) screen, worked by the keyboard. */
class PanelKeyboardTest : public ::testing::Test {
protected:
  std::unique_ptr<Panel> Open()
  {
    auto opened = OpenPanel(world);
    opened->SetKeyboardExit([this] { ++exits; });
    return opened;
  }
  // Asks the panel for its own focus child, which Qt keeps even while the window is not the active
  // one.
  QWidget* Focused() const { return panel->focusWidget(); }
  QString FocusedName() const { return Focused() ? Focused()->objectName() : QString(); }
  bool TakesNoFocus() const { return panel->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus); }

  World world;
  // `world` stands first because Open() uses it here, and members are destroyed in reverse order,
  // the panel before the world. `exits` gets its 0 after Open() has returned.
  std::unique_ptr<Panel> panel = Open();
  int exits = 0;
};

TEST_F(PanelKeyboardTest, ThePanelTakesNoFocusUntilItIsGivenTheKeyboardAndEscapeGivesItBack)
{
  ASSERT_NE(panel->windowHandle(), nullptr);
  EXPECT_TRUE(TakesNoFocus()) << "shown, the panel steals no focus";
  EXPECT_FALSE(panel->HasKeyboard());
  panel->TakeKeyboard();
  EXPECT_TRUE(panel->HasKeyboard());
  EXPECT_FALSE(TakesNoFocus());
  EXPECT_EQ(FocusedName(), QStringLiteral("Label2")) << "the first button, \"files\"";
  Key(Focused(), Qt::Key_Escape);
  EXPECT_FALSE(panel->HasKeyboard());
  EXPECT_TRUE(TakesNoFocus());
  EXPECT_EQ(exits, 1);

  panel->TakeKeyboard();
  Key(Focused(), Qt::Key_F6);
  EXPECT_EQ(exits, 2) << "F6 goes back as well";
  EXPECT_TRUE(TakesNoFocus());
}

TEST_F(PanelKeyboardTest, TabWalksTheButtonsAndTheListShown)
{
  panel->TakeKeyboard();
  QStringList walked{FocusedName()};
  for (int i = 0; i < 5; ++i) {
    Key(Focused(), Qt::Key_Tab);
    walked << FocusedName();
  }
  // Five Tabs end on the button they started from, so these five stops are the whole cycle.
  EXPECT_THAT(walked, ElementsAre(u"Label2", u"Label3", u"Label4", u"Label7", u"File1", u"Label2"));
}

struct KeyCase {
  const char* name;
  const char* focus; // the button in focus, or null for the first
  int key;
  Qt::KeyboardModifiers modifiers;
  const char* reply;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class PanelKeyTest : public PanelKeyboardTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PanelKeyTest, PressesTheButtonAClickWould)
{
  const KeyCase& c = GetParam();
  Key(panel.get(), Qt::Key_C, Qt::AltModifier, QStringLiteral("c")); // not given the keyboard: nothing
  EXPECT_TRUE(world.Replies().isEmpty());
  panel->TakeKeyboard();
  // Without a name the focus stays on "Label2", where TakeKeyboard() put it.
  if (c.focus != nullptr)
    panel->findChild<PanelLabel*>(QString::fromLatin1(c.focus))->setFocus(Qt::TabFocusReason);
  Key(Focused(), c.key, c.modifiers);
  // One reply for a press and a release: the pair must not count as two clicks.
  ASSERT_EQ(world.Replies().size(), 1);
  EXPECT_THAT(world.Replies().front().toStdString(), HasSubstr(c.reply));
}

// "AltF" puts the focus on "Label4" yet expects the reply of "Label2": a shortcut goes by its
// letter, not by the focus.
INSTANTIATE_TEST_SUITE_P(
    Keys, PanelKeyTest,
    ::testing::Values(KeyCase{"EnterOnComs", "Label3", Qt::Key_Return, Qt::NoModifier, "viewing commands"},
                      KeyCase{"SpaceOnFiles", "Label2", Qt::Key_Space, Qt::NoModifier, "viewing mp3 files"},
                      KeyCase{"AltC", nullptr, Qt::Key_C, Qt::AltModifier, "viewing commands"},
                      KeyCase{"AltF", "Label4", Qt::Key_F, Qt::AltModifier, "viewing mp3 files"},
                      KeyCase{"AltO", nullptr, Qt::Key_O, Qt::AltModifier, "main window hidden"},
                      KeyCase{"EnterOnE", "Label7", Qt::Key_Enter, Qt::KeypadModifier, "unload ["}),
    [](const ::testing::TestParamInfo<KeyCase>& p) { return std::string(p.param.name); });

TEST_F(PanelKeyboardTest, HiddenByOkThePanelGivesTheKeyboardBack)
{
  panel->TakeKeyboard();
  Key(Focused(), Qt::Key_O, Qt::AltModifier);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(panel->HasKeyboard());
  EXPECT_EQ(exits, 1);
}

TEST_F(PanelKeyboardTest, EnterInTheFilesListPlaysTheFileInFocus)
{
  panel->TakeKeyboard();
  auto* files = panel->findChild<QListWidget*>(QStringLiteral("File1"));
  files->setFocus(Qt::TabFocusReason);
  files->setCurrentRow(0);
  Key(files, Qt::Key_Down);
  Key(files, Qt::Key_Down);
  ASSERT_EQ(files->currentRow(), 2);
  EXPECT_TRUE(world.player.Opened().isEmpty()) << "moving in the list plays nothing";
  Key(files, Qt::Key_Return);
  world.Settle();
  ASSERT_FALSE(world.player.Opened().isEmpty());
  EXPECT_TRUE(world.player.Opened().back().endsWith(QStringLiteral("/cher.mp3")))
      << world.player.Opened().back().toStdString();
}

TEST_F(PanelKeyboardTest, TheArrowKeysMoveThePanelWithinTheScreen)
{
  panel->TakeKeyboard();
  const QPoint start = panel->pos();
  Key(Focused(), Qt::Key_Right);
  EXPECT_EQ(panel->pos(), start + QPoint(8, 0));
  Key(Focused(), Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(panel->pos(), start + QPoint(8, -1));
  EXPECT_EQ(QPoint(world.form.left, world.form.top), panel->pos() * 15) << "the form holds the place";

  const QRect screen = panel->screen()->geometry();
  // A step is 8 pixels, so the presses cover more than the screen from wherever the panel stands:
  // a width of 800 gives 102 presses, 816 pixels. The 2 extra make up for the division's
  // remainder.
  for (int i = 0; i < screen.width() / 8 + 2; ++i)
    Key(Focused(), Qt::Key_Left);
  EXPECT_EQ(panel->x(), screen.left());
  for (int i = 0; i < screen.height() / 8 + 2; ++i)
    Key(Focused(), Qt::Key_Down);
  EXPECT_EQ(panel->geometry().bottom(), screen.bottom()) << "never off the screen";
}

} // namespace
