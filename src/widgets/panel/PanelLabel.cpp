#include "widgets/panel/PanelLabel.h"

#include "form/MouseHandlers.h"
#include "form/Placement.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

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

/** A colour's relative luminance, 0 for black to 1 for white, as contrast ratios are reckoned. */
double Luminance(const QColor& colour)
{
  const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

/** The luminance at which black and white stand out from a colour equally. */
constexpr double kEvenLuminance = 0.179;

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

void PanelLabel::SetHighContrast(bool on)
{
  if (on == m_highContrast)
    return;
  m_highContrast = on;
  update();
}

void PanelLabel::SetKind(Kind kind)
{
  m_kind = kind;
  setFocusPolicy(kind == Kind::Button ? Qt::TabFocus : Qt::NoFocus);
}

void PanelLabel::keyPressEvent(QKeyEvent* event)
{
  const bool presses = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
  if (m_kind == Kind::Button && presses && !(event->modifiers() & ~Qt::KeypadModifier)) {
    Press();
    return;
  }
  QWidget::keyPressEvent(event);
}

void PanelLabel::Press()
{
  const QPoint at = rect().center() * kTwipsPerPixel;
  // The release of "e" unloads the window, which may take this label with it.
  const QPointer<PanelLabel> alive(this);
  Q_EMIT pressed(kLeftButton, at.x(), at.y());
  if (alive)
    Q_EMIT released(kLeftButton, at.x(), at.y());
  if (alive)
    Q_EMIT clicked();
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
  if (m_highContrast) {
    // The ground covers the caption with a pixel to spare, so that no glyph's edge meets the face.
    const QRect caption = painter.boundingRect(rect(), flags, m_caption).adjusted(-1, -1, 1, 1) & rect();
    painter.fillRect(caption, Luminance(m_colour) > kEvenLuminance ? Qt::black : Qt::white);
  }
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
