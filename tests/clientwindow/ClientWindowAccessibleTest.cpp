#include "support/QStringPrinter.h"
#include "support/World.h"
#include "widgets/clientwindow/ClientWindow.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTextBrowser>
#include <QToolBar>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

/** The text of the labels that `object` is labelled by. */
QStringList LabelledBy(QAccessibleInterface* object)
{
  QStringList labels;
  for (const auto& [label, relation] : object->relations(QAccessible::Label))
    labels << label->text(QAccessible::Name);
  return labels;
}

/** The text of the labels of `window` that say they label `object`. */
QStringList LabelsFor(const QWidget& window, QAccessibleInterface* object)
{
  QStringList labels;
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
  ClientWindowAccessibleTest() : window(world.client, &world.room) { window.show(); }

  QAccessibleInterface* Read(const char* objectName) const
  {
    QWidget* widget = window.findChild<QWidget*>(QString::fromLatin1(objectName));
    EXPECT_NE(widget, nullptr) << objectName;
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
  }

  World world;
  clientwindow::ClientWindow window;
};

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
    SCOPED_TRACE(c.objectName);
    QAccessibleInterface* field = Read(c.objectName);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->role(), c.role);
    EXPECT_EQ(field->text(QAccessible::Name), QString::fromLatin1(c.name));
    EXPECT_EQ(LabelsFor(window, field), c.labelledBy);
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
  const QString all = QStringLiteral("Bob: hello everyone\nOwner: hi Bob");
  EXPECT_EQ(text->characterCount(), all.size());
  EXPECT_EQ(text->text(0, text->characterCount()), all);
  EXPECT_EQ(text->text(5, 10), QStringLiteral("hello"));
  int start = -1;
  int end = -1;
  EXPECT_EQ(text->textAtOffset(22, QAccessible::LineBoundary, &start, &end), QStringLiteral("Owner: hi Bob"));
  text->setSelection(0, 5, 10);
  EXPECT_EQ(text->selectionCount(), 1);
  EXPECT_EQ(window.findChild<QTextBrowser*>(QStringLiteral("transcript"))->textCursor().selectedText(),
            QStringLiteral("hello"));
  EXPECT_EQ(text->text(-4, 1000), all) << "offsets out of range are held to the text";
  const QRect first = text->characterRect(0);
  EXPECT_FALSE(first.isEmpty());
  EXPECT_EQ(text->offsetAtPoint(first.center()), 0);
}

TEST_F(ClientWindowAccessibleTest, TheKeywordBarsExpanderIsNamed)
{
  auto* bar = window.findChild<QToolBar*>();
  ASSERT_NE(bar, nullptr);
  auto* expander = bar->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button"));
  ASSERT_NE(expander, nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(expander)->text(QAccessible::Name),
            QStringLiteral("more of the keyword bar"));
}

} // namespace
