#include "widgets/panel/PanelScrollBar.h"

#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionSlider>

namespace {

const QColor kHandle{192, 192, 192};
const QColor kGroove{224, 224, 224};

/**
 * The desktop's style with the scroll bar's groove filled in the lighter grey: the styles at hand
 * draw the groove darker than the handle, from the same button colour.
 */
class ClassicScrollBarStyle final : public QProxyStyle {
public:
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override
  {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar || !(bar->subControls & SC_ScrollBarGroove)) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    painter->fillRect(subControlRect(CC_ScrollBar, bar, SC_ScrollBarGroove, widget), kGroove);
    QStyleOptionSlider rest(*bar);
    rest.subControls &= ~SC_ScrollBarGroove;
    QProxyStyle::drawComplexControl(control, &rest, painter, widget);
  }
};

} // namespace

void DrawClassicScrollBar(QScrollBar* bar)
{
  auto* style = new ClassicScrollBarStyle;
  style->setParent(bar); // a widget does not own the style it is given
  bar->setStyle(style);
  QPalette palette = bar->palette();
  palette.setColor(QPalette::Button, kHandle);
  palette.setColor(QPalette::Window, kGroove);
  palette.setColor(QPalette::Base, kGroove);
  bar->setPalette(palette);
}
