#include "widgets/panel/FocusRing.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QRegion>

namespace {

/** The ring's width: a black line outside a white one. */
constexpr int kRingWidth = 2;

} // namespace

FocusRing::FocusRing(QWidget* window) : QFocusFrame(window)
{
  setObjectName(QStringLiteral("focusRing"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  hide();
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { Follow(now); });
}

void FocusRing::Watch(QWidget* control, QWidget* around, int outset)
{
  if (control == nullptr)
    return;
  if (around == nullptr)
    around = control;
  m_watched[control] = Place{around, outset};
  // The ring follows the control's frame wherever the layout moves it: a move or resize of the
  // frame or of any widget between it and the window.
  for (QWidget* widget = around; widget != nullptr && widget != parentWidget(); widget = widget->parentWidget())
    widget->installEventFilter(this);
  connect(control, &QObject::destroyed, this, [this, control] {
    m_watched.erase(control);
    if (m_ringed == nullptr)
      hide();
  });
  if (control->hasFocus())
    Follow(control);
}

void FocusRing::WatchEveryControl()
{
  QWidget* window = parentWidget();
  for (QWidget* widget : window->findChildren<QWidget*>())
    if (widget->window() == window && (widget->focusPolicy() & Qt::TabFocus) != 0 &&
        qobject_cast<QFocusFrame*>(widget) == nullptr && !m_watched.contains(widget))
      Watch(widget);
}

void FocusRing::Follow(QWidget* focused)
{
  const bool watched = focused != nullptr && m_watched.contains(focused);
  m_ringed = watched ? focused : nullptr;
  PlaceRing();
}

void FocusRing::PlaceRing()
{
  if (m_ringed == nullptr) {
    hide();
    return;
  }
  const Place& place = m_watched.at(m_ringed);
  QWidget* around = place.around;
  if (around == nullptr || !around->isVisible()) {
    hide();
    return;
  }
  const QRect ring = QRect(around->mapTo(parentWidget(), QPoint(0, 0)), around->size())
                         .adjusted(-place.outset, -place.outset, place.outset, place.outset);
  setGeometry(ring);
  // Only the ring is part of the widget: what it surrounds is painted and clicked as if it were not there.
  const QRect inside(0, 0, ring.width(), ring.height());
  setMask(QRegion(inside).subtracted(QRegion(inside.adjusted(kRingWidth, kRingWidth, -kRingWidth, -kRingWidth))));
  raise();
  show();
  update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
  switch (event->type()) {
  case QEvent::Move:
  case QEvent::Resize:
  case QEvent::Show:
  case QEvent::Hide:
    if (m_ringed != nullptr)
      PlaceRing();
    break;
  default:
    break;
  }
  return QFocusFrame::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  const QRect outer = rect();
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawRect(outer);
  painter.setBrush(Qt::white);
  painter.drawRect(outer.adjusted(1, 1, -1, -1));
}
