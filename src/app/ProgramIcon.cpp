/*
 * Renders the built-in SVG afresh at each size, so no size is scaled from another; an invalid
 * picture gives an empty icon.
 */
#include "app/ProgramIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

QIcon ProgramIcon()
{
  QSvgRenderer picture(QStringLiteral(":/tunzel.svg"));
  QIcon icon;
  if (!picture.isValid())
    return icon;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    picture.render(&painter);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}
