/*
 * Reads and works the panel through Qt's accessibility interfaces, as a screen reader would, and
 * checks the effect on the form, the player and the room's lines. The fixture opens the panel with
 * three songs listed; Window, Child and Press then find an object by its accessible name and carry
 * out its press action. Objects are looked up by name, so a renamed button or list fails in Child
 * before anything else is checked.
 */
#include "form/Form1.h"
#include "OpenPanel.h"
#include "support/QStringPrinter.h"
#include "support/World.h"
#include "widgets/panel/Panel.h"

#include <QAccessible>
#include <QAccessibleActionInterface>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

/** What an assistive technology reads of one object. */
struct Seen {
  QAccessible::Role role;
  QString name;
  // False for an object that exists in the tree but is hidden, such as the list of the view not
  // chosen.
  bool shown;
  QStringList actions;

  bool operator==(const Seen&) const = default;
};

// GoogleTest finds this by its name and argument, and uses it to print both lists when they
// differ. The role is in hex, and std::dec sets the stream back.
void PrintTo(const Seen& s, std::ostream* os)
{
  *os << "{role 0x" << std::hex << s.role << std::dec << ", \"" << s.name.toStdString() << "\", "
      << (s.shown ? "shown" : "not shown") << ", [" << s.actions.join(u',').toStdString() << "]}";
}

Seen Read(QAccessibleInterface* object)
{
  QStringList actions;
  // An object without an action interface keeps an empty list, which is what the grip and the
  // static texts are expected to have.
  if (QAccessibleActionInterface* action = object->actionInterface())
    actions = action->actionNames();
  return {object->role(), object->text(QAccessible::Name), !object->state().invisible, actions};
}

/** The child of `parent` named `name`, or null. */
QAccessibleInterface* Named(QAccessibleInterface* parent, const QString& name)
{
  for (int i = 0; i < parent->childCount(); ++i)
    if (QAccessibleInterface* child = parent->child(i); child && child->text(QAccessible::Name) == name)
      return child;
  return nullptr;
}

/** tunzel loaded in a room with three songs, its panel on the (offscreen) screen, read as a screen reader does. */
class PanelAccessibleTest : public ::testing::Test {
protected:
  std::unique_ptr<Panel> Open() { return OpenPanel(world); }
  QAccessibleInterface* Window() const { return QAccessible::queryAccessibleInterface(panel.get()); }
  // A missing child is reported here and null is returned, as an expectation does not stop the
  // test. Callers that go on to use the object have to check it or pass it to Press, which does.
  QAccessibleInterface* Child(const char* name) const
  {
    QAccessibleInterface* child = Named(Window(), QString::fromUtf8(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  // The assertions leave only this function; the test that called it runs on.
  void Press(QAccessibleInterface* object) const
  {
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->actionInterface(), nullptr);
    object->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  }

  // Must stay above the panel: members are initialised in this order, and Open() uses the world.
  // It is also destroyed after the panel, which was built on the world's form and desktop.
  World world;
  std::unique_ptr<Panel> panel = Open();
};

TEST_F(PanelAccessibleTest, TheWindowIsANamedPanelOfNamedButtonsAndLists)
{
  QAccessibleInterface* window = Window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Pane);
  EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("tunzel"));
  EXPECT_EQ(window->text(QAccessible::Description), QStringLiteral("tunzel by morvo: viewing mp3s"));

  const QString press = QAccessibleActionInterface::pressAction();
  // The order counts, as the children are compared by position. Hidden ones stay in the tree: at
  // the start the files are in view, so the loop label and the commands list are there but not
  // shown.
  const std::vector<Seen> expected = {
      {QAccessible::Grip, QStringLiteral("move"), true, {}},
      {QAccessible::StaticText, QStringLiteral("tunzel by morvo: viewing mp3s"), true, {}},
      {QAccessible::Button, QStringLiteral("exit"), true, {press}},
      {QAccessible::Button, QStringLiteral("files"), true, {press}},
      {QAccessible::Button, QStringLiteral("coms"), true, {press}},
      {QAccessible::Button, QStringLiteral("ok"), true, {press}},
      {QAccessible::StaticText, QStringLiteral("loop: off"), false, {}},
      {QAccessible::List, QStringLiteral("mp3 files"), true, {QAccessibleActionInterface::setFocusAction()}},
      {QAccessible::List, QStringLiteral("commands"), false, {}},
  };
  std::vector<Seen> seen;
  for (int i = 0; i < window->childCount(); ++i)
    seen.push_back(Read(window->child(i)));
  EXPECT_EQ(seen, expected);
}

TEST_F(PanelAccessibleTest, TheButtonsTellTheirUnderlinedLetters)
{
  for (const auto& [name, keys] : {std::pair{"files", "Alt+F"}, std::pair{"coms", "Alt+C"}, std::pair{"ok", "Alt+O"}})
    if (QAccessibleInterface* button = Child(name)) {
      EXPECT_EQ(button->text(QAccessible::Accelerator), QString::fromLatin1(keys)) << name;
    }
}

struct PressCase {
  const char* button;
  const char* reply;
  // Whether the panel is still on the screen after the press; "ok" and "exit" take it away.
  bool visible;
};

class PanelPressTest : public PanelAccessibleTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(PanelPressTest, PressingAButtonDoesWhatAClickDoes)
{
  const PressCase& c = GetParam();
  // The other buttons start from the commands view, so that "files" has a view to change. The
  // reply to this first press is cleared, which leaves the tested button's reply as the single one
  // counted below.
  if (std::string(c.button) != "coms") {
    Press(Child("coms")); // start in the commands view
    world.ClearLines();
  }
  Press(Child(c.button));
  EXPECT_EQ(panel->isVisible(), c.visible);
  // Stops the test on any other number, as front() on an empty list is undefined.
  ASSERT_EQ(world.Replies().size(), 1u);
  EXPECT_THAT(world.Replies().front().toStdString(), HasSubstr(c.reply));
}

INSTANTIATE_TEST_SUITE_P(Buttons, PanelPressTest,
                         ::testing::Values(PressCase{"coms", "viewing commands", true},
                                           PressCase{"files", "viewing mp3 files", true},
                                           PressCase{"ok", "main window hidden", false},
                                           PressCase{"exit", "unload [", false}),
                         [](const ::testing::TestParamInfo<PressCase>& p) { return std::string(p.param.button); });

TEST_F(PanelAccessibleTest, ThePressedExitUnloadsTheProgramOnce)
{
  Press(Child("exit"));
  EXPECT_EQ(world.unloads, 1);
}

TEST_F(PanelAccessibleTest, TheFilesAreNamedItemsWhosePressPlaysThem)
{
  QAccessibleInterface* files = Child("mp3 files");
  ASSERT_NE(files, nullptr);
  ASSERT_EQ(files->childCount(), 3);
  QStringList names;
  for (int i = 0; i < files->childCount(); ++i) {
    QAccessibleInterface* item = files->child(i);
    EXPECT_EQ(item->role(), QAccessible::ListItem);
    // Parent, child and index must agree with each other, or an assistive technology could not
    // find its way from an item back to the list.
    EXPECT_EQ(item->parent(), files);
    EXPECT_EQ(files->indexOfChild(item), i);
    EXPECT_TRUE(item->state().selectable);
    names << item->text(QAccessible::Name);
  }
  EXPECT_THAT(names, ElementsAre(u"abba.mp3", u"abc.mp3", u"cher.mp3"));

  QAccessibleInterface* cher = files->child(2);
  ASSERT_NE(cher->actionInterface(), nullptr);
  // value(0) gives an empty string when there are no actions, so the comparison fails cleanly
  // where an index would not.
  EXPECT_EQ(cher->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction())
      << "the default action is the first";
  Press(cher);
  // The press only sets things going; the player is looked at once the world has settled.
  world.Settle();
  ASSERT_FALSE(world.player.Opened().isEmpty());
  EXPECT_TRUE(world.player.Opened().back().endsWith(QStringLiteral("/cher.mp3")))
      << world.player.Opened().back().toStdString();
  EXPECT_EQ(world.player.PlayState(), 2);
  EXPECT_TRUE(cher->state().selected);
}

TEST_F(PanelAccessibleTest, TheFocusActionSelectsAFileWithoutPlayingIt)
{
  QAccessibleInterface* files = Child("mp3 files");
  ASSERT_NE(files, nullptr);
  ASSERT_EQ(files->childCount(), 3);
  // Row 1 is "abc.mp3". Focus moves the form's own selection, File1, along with the list's, but
  // must open nothing in the player.
  files->child(1)->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
  world.Settle();
  EXPECT_EQ(world.form.File1.ListIndex(), 1);
  EXPECT_TRUE(files->child(1)->state().selected);
  EXPECT_TRUE(world.player.Opened().isEmpty());
}

TEST_F(PanelAccessibleTest, TheCommandsViewShowsTheCommandsListAndHidesTheFiles)
{
  // One press changes three things that have to stay in step: which list is visible, what the
  // commands list holds, and the window's description.
  Press(Child("coms"));
  EXPECT_EQ(Child("commands")->state().invisible, false);
  EXPECT_EQ(Child("mp3 files")->state().invisible, true);
  ASSERT_GT(Child("commands")->childCount(), 0);
  // The rows come from the form's lstcoms, so the list is compared with that and not with a fixed
  // command.
  EXPECT_EQ(Child("commands")->child(0)->text(QAccessible::Name), world.form.lstcoms.Items().value(0));
  EXPECT_EQ(Window()->text(QAccessible::Description), QStringLiteral("tunzel by morvo: viewing c-coms"));
}

} // namespace
