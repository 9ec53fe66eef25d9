#include "widgets/panel/PanelPlace.h"

#include <algorithm>

namespace {

/** `at` moved as little as needed for a box of `size` there to lie wholly on `area`. */
QPoint Within(const QRect& area, QPoint at, QSize size)
{
  const int x = std::clamp(at.x(), area.left(), std::max(area.left(), area.left() + area.width() - size.width()));
  const int y = std::clamp(at.y(), area.top(), std::max(area.top(), area.top() + area.height() - size.height()));
  return {x, y};
}

} // namespace

QRect ChatFramePlace(const QRect& available, QSize wanted, QSize panel)
{
  const QSize size = wanted.boundedTo(available.size());
  const int both = size.width() + kPanelGap + panel.width();
  const int width = both <= available.width() ? both : size.width();
  const QPoint at(available.left() + (available.width() - width) / 2,
                  available.top() + (available.height() - size.height()) / 2);
  return QRect(at, size);
}

QPoint PanelPlace(const QRect& available, const QRect& chatFrame, const QRect& memberList, QSize panel)
{
  const int top = memberList.top();
  const int right = chatFrame.left() + chatFrame.width() + kPanelGap;
  if (right + panel.width() <= available.left() + available.width())
    return Within(available, {right, top}, panel);
  const int left = chatFrame.left() - kPanelGap - panel.width();
  if (left >= available.left())
    return Within(available, {left, top}, panel);
  return Within(available, {memberList.left() + memberList.width() - panel.width(), top}, panel);
}
