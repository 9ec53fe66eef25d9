#include "widgets/panel/PanelLabel.h"

#include "form/MouseHandlers.h"
#include "form/Placement.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

/** The button's number as the handlers know it; 0 for the buttons they do not know. */
int ButtonNumber(Qt::MouseButton button)
{
  switch (button) {
  case Qt::LeftButton:
    return kLeftButton;
  case Qt::RightButton:
    return kRightButton;
  case Qt::MiddleButton:
    return kMiddleButton;
  default:
    return 0;
  }
}

QPoint InTwips(const QMouseEvent* event) { return event->position().toPoint() * kTwipsPerPixel; }

} // namespace

PanelLabel::PanelLabel(QWidget* parent) : QWidget(parent) {}

void PanelLabel::SetCaption(const QString& caption)
{
  if (caption == m_caption)
    return;
  m_caption = caption;
  update();
}

void PanelLabel::SetColour(const QColor& colour)
{
  if (colour == m_colour)
    return;
  m_colour = colour;
  update();
}

void PanelLabel::SetCentred(bool centred)
{
  m_centred = centred;
  update();
}

void PanelLabel::paintEvent(QPaintEvent*)
{
  if (m_caption.isEmpty())
    return;
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(m_colour);
  const Qt::Alignment alignment = (m_centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;
  const int flags = static_cast<int>(alignment.toInt()) | Qt::TextShowMnemonic | Qt::TextSingleLine;
  painter.drawText(rect(), flags, m_caption);
}

void PanelLabel::mousePressEvent(QMouseEvent* event)
{
  const int button = ButtonNumber(event->button());
  if (button == 0)
    return;
  if (button == kLeftButton)
    m_leftDown = true;
  const QPoint at = InTwips(event);
  Q_EMIT pressed(button, at.x(), at.y());
}

void PanelLabel::mouseReleaseEvent(QMouseEvent* event)
{
  const int button = ButtonNumber(event->button());
  if (button == 0)
    return;
  const bool click = button == kLeftButton && m_leftDown && rect().contains(event->position().toPoint());
  if (button == kLeftButton)
    m_leftDown = false;
  const QPoint at = InTwips(event);
  Q_EMIT released(button, at.x(), at.y());
  if (click)
    Q_EMIT clicked();
}

void PanelLabel::mouseDoubleClickEvent(QMouseEvent*)
{
  // The second press of a double-click is no new press: the label sinks and acts once per click.
}
