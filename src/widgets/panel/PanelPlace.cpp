#include "widgets/panel/PanelPlace.h"

#include <QStringList>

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

QString PlaceText(const QRect& place)
{
  return QStringLiteral("%1,%2,%3,%4").arg(place.left()).arg(place.top()).arg(place.width()).arg(place.height());
}

std::optional<QRect> PlaceFromText(const QString& text)
{
  const QStringList parts = text.split(u',');
  if (parts.size() != 4)
    return std::nullopt;
  int values[4] = {};
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    values[i] = parts.at(i).trimmed().toInt(&ok);
    if (!ok)
      return std::nullopt;
  }
  if (values[2] <= 0 || values[3] <= 0)
    return std::nullopt;
  return QRect(values[0], values[1], values[2], values[3]);
}

QRect KeptOnScreen(const QRect& available, const QRect& place)
{
  const QSize size = place.size().boundedTo(available.size());
  return QRect(Within(available, place.topLeft(), size), size);
}
