#include "support/Contrast.h"
#include "support/World.h"
#include "widgets/clientwindow/ClientWindow.h"
#include "widgets/panel/Panel.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFocusFrame>
#include <QImage>
#include <QSplitter>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

/**
 * What the focus changes around one control: the pixels that differ between the window grabbed
 * with the control in focus and with no control in focus, and how many of them stand out at 3:1
 * from what the same pixel showed before and from the unchanged pixels beside them.
 */
struct Indicator {
  int changed = 0;
  int againstUnfocused = 0;
  int againstSurroundings = 0;
};

constexpr double kVisible = 3.0;
/** How far around a control its indicator is looked for. */
constexpr int kAround = 6;

Indicator Measure(const QImage& unfocused, const QImage& focused)
{
  Indicator indicator;
  const auto changed = [&](int x, int y) { return unfocused.pixel(x, y) != focused.pixel(x, y); };
  for (int y = 0; y < focused.height(); ++y)
    for (int x = 0; x < focused.width(); ++x) {
      if (!changed(x, y))
        continue;
      ++indicator.changed;
      const QColor now = focused.pixelColor(x, y);
      if (contrast::Ratio(now, unfocused.pixelColor(x, y)) >= kVisible)
        ++indicator.againstUnfocused;
      double best = 1.0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx;
          const int ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= focused.width() || ny >= focused.height() || changed(nx, ny))
            continue;
          best = std::max(best, contrast::Ratio(now, focused.pixelColor(nx, ny)));
        }
      if (best >= kVisible)
        ++indicator.againstSurroundings;
    }
  return indicator;
}

/** Every control of `window` that Tab can reach now, the focus ring itself aside. */
std::vector<QWidget*> Focusable(QWidget& window)
{
  std::vector<QWidget*> controls;
  for (QWidget* widget : window.findChildren<QWidget*>())
    if (widget->window() == &window && widget->isVisible() && widget->isEnabled() &&
        (widget->focusPolicy() & Qt::TabFocus) != 0 && qobject_cast<QFocusFrame*>(widget) == nullptr)
      controls.push_back(widget);
  return controls;
}

QImage Grab(QWidget& window, const QRect& area)
{
  QCoreApplication::processEvents();
  return window.grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

bool WaitForActive(QWidget& window)
{
  for (int i = 0; i < 100 && !window.isActiveWindow(); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return window.isActiveWindow();
}

/**
 * Each control of `window` that takes the focus, grabbed in focus and out of it: at least a
 * line's worth of pixels along its edge must change to stand out at 3:1 against what they showed and
 * against what lies around them. Prints the table it checks; returns the controls' names.
 */
QStringList CheckEveryControl(QWidget& window, const char* title)
{
  QStringList names;
  std::printf("%s\n%-12s %8s %8s %14s %16s\n", title, "control", "perim.", "changed", ">=3:1 before", ">=3:1 around");
  for (QWidget* control : Focusable(window)) {
    names << (control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                              : control->objectName());
    if (QWidget* focused = QApplication::focusWidget())
      focused->clearFocus();
    const QRect area =
        QRect(control->mapTo(&window, QPoint(0, 0)), control->size()).adjusted(-kAround, -kAround, kAround, kAround);
    const QImage unfocused = Grab(window, area);
    control->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(control->hasFocus()) << names.back().toStdString();
    const QImage focused = Grab(window, area);
    const Indicator indicator = Measure(unfocused, focused);
    // The pixels of a line one pixel wide along the control's edge.
    const int perimeter = 2 * (control->width() + control->height()) - 4;
    std::printf("%-12s %8d %8d %14d %16d\n", qPrintable(names.back()), perimeter, indicator.changed,
                indicator.againstUnfocused, indicator.againstSurroundings);
    EXPECT_GE(indicator.againstUnfocused, perimeter) << names.back().toStdString();
    EXPECT_GE(indicator.againstSurroundings, perimeter) << names.back().toStdString();
  }
  return names;
}

TEST(FocusVisible, EveryControlOfTheChatWindowShowsItsFocusAtThreeToOne)
{
  World world;
  world.Member(QStringLiteral("Alice"), QStringLiteral("hello everyone"));
  clientwindow::ClientWindow window(world.client, &world.room);
  window.resize(640, 400);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(WaitForActive(window));
  QStringList names = CheckEveryControl(window, "the chat window");
  names.sort();
  for (const char* name : {"input", "keyword", "members", "transcript"})
    EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name << " is among " << names.join(u' ').toStdString();
}

TEST(FocusVisible, TheRingFollowsItsControlWhenTheLayoutMovesIt)
{
  World world;
  clientwindow::ClientWindow window(world.client, &world.room);
  window.resize(640, 400);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(WaitForActive(window));
  auto* members = window.findChild<QWidget*>(QStringLiteral("members"));
  auto* ring = window.findChild<QFocusFrame*>(QStringLiteral("focusRing"));
  ASSERT_TRUE(members && ring);
  members->setFocus(Qt::TabFocusReason);
  const auto onMembers = [&] { return QRect(members->mapTo(&window, QPoint(0, 0)), members->size()); };
  EXPECT_TRUE(ring->isVisible());
  EXPECT_EQ(ring->geometry(), onMembers());
  window.resize(820, 520);
  QCoreApplication::processEvents();
  EXPECT_EQ(ring->geometry(), onMembers()) << "after the window grew";
  auto* splitter = window.findChild<QSplitter*>();
  ASSERT_NE(splitter, nullptr);
  splitter->setSizes({300, 500});
  QCoreApplication::processEvents();
  EXPECT_EQ(ring->geometry(), onMembers()) << "after the splitter moved";
  members->clearFocus();
  EXPECT_FALSE(ring->isVisible()) << "no ring while no control has the focus";
}

TEST(FocusVisible, EveryControlOfTheSpeakAsAnotherMemberDialogShowsItsFocusAtThreeToOne)
{
  World world;
  clientwindow::ClientWindow window(world.client, &world.room);
  window.show();
  QAction* speakAs = nullptr;
  for (QAction* action : window.findChildren<QAction*>())
    if (action->text().startsWith(QStringLiteral("Speak as")))
      speakAs = action;
  ASSERT_NE(speakAs, nullptr);
  speakAs->trigger();
  QDialog* dialog = window.findChild<QDialog*>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(WaitForActive(*dialog));
  const QStringList names = CheckEveryControl(*dialog, "the dialog Speak as Another Member");
  EXPECT_EQ(names.size(), 4) << "two fields, OK and Cancel: " << names.join(u' ').toStdString();
  dialog->reject();
}

TEST(FocusVisible, EveryControlOfThePanelShowsItsFocusAtThreeToOne)
{
  World world;
  ASSERT_TRUE(world.Load());
  world.Library({QStringLiteral("abba.mp3"), QStringLiteral("cher.mp3")});
  Panel panel(world.form, world.desktop);
  ASSERT_TRUE(panel.isVisible());
  panel.TakeKeyboard();
  ASSERT_TRUE(WaitForActive(panel));
  QStringList names = CheckEveryControl(panel, "the panel");
  names.sort();
  EXPECT_EQ(names, QStringList({QStringLiteral("File1"), QStringLiteral("Label2"), QStringLiteral("Label3"),
                                QStringLiteral("Label4"), QStringLiteral("Label7")}));
}

} // namespace
