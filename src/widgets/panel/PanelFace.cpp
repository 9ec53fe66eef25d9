#include "widgets/panel/PanelFace.h"

#include <QByteArray>
#include <QCursor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>
#include <string>

namespace {

constexpr int kWidth = 176;
constexpr int kHeight = 121;
/** The title strip, under the drag strip. */
constexpr QRect kStrip{3, 3, 170, 20};
constexpr int kEmblemSize = 16;
const QColor kPanelGrey{192, 192, 192};
const QColor kFrame{40, 40, 48};
const QColor kHighlight{240, 240, 240};
const QColor kShadow{128, 128, 128};
const QColor kStripLeft{0, 0, 128};
const QColor kStripRight{112, 128, 168};

// The hand: '#' outline, '.' fill, ' ' transparent. The raised finger's tip is the first row.
constexpr std::array<const char*, 18> kHand{
    "     ##         ", "    #..#        ", "    #..#        ", "    #..#        ", "    #..###      ",
    "    #..#..###   ", "    #..#..#..## ", " ## #..#..#..#.#", "#..##........#.#", "#...#..........#",
    " #.............#", "  #............#", "  #...........# ", "   #..........# ", "   #.........#  ",
    "    #........#  ", "    #........#  ", "    ##########  ",
};
constexpr QPoint kHandHotSpot{5, 0};

} // namespace

QImage Emblem(int size)
{
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Drawn on a 16-unit square: a silver disc with a navy quaver.
  p.scale(size / 16.0, size / 16.0);
  QLinearGradient disc(0, 0, 16, 16);
  disc.setColorAt(0, QColor(236, 238, 244));
  disc.setColorAt(1, QColor(150, 160, 188));
  p.setPen(QPen(QColor(16, 16, 56), 1.0));
  p.setBrush(disc);
  p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
  const QColor note(0, 0, 112);
  p.setPen(Qt::NoPen);
  p.setBrush(note);
  p.drawEllipse(QRectF(4.0, 9.5, 4.5, 3.5));
  p.drawRect(QRectF(7.3, 3.5, 1.2, 7.5));
  QPainterPath flag;
  flag.moveTo(8.5, 3.5);
  flag.cubicTo(10.5, 4.5, 12.0, 5.5, 11.0, 8.5);
  flag.cubicTo(11.0, 7.0, 10.0, 6.2, 8.5, 6.0);
  flag.closeSubpath();
  p.drawPath(flag);
  return image;
}

QPixmap PanelFace()
{
  QPixmap face(kWidth, kHeight);
  face.fill(kPanelGrey);
  QPainter p(&face);
  // A raised panel inside a thin dark frame.
  p.setPen(kFrame);
  p.drawRect(0, 0, kWidth - 1, kHeight - 1);
  p.setPen(kHighlight);
  p.drawLine(1, 1, kWidth - 3, 1);
  p.drawLine(1, 1, 1, kHeight - 3);
  p.setPen(kShadow);
  p.drawLine(1, kHeight - 2, kWidth - 2, kHeight - 2);
  p.drawLine(kWidth - 2, 1, kWidth - 2, kHeight - 2);

  QLinearGradient shade(kStrip.left(), 0, kStrip.right(), 0);
  shade.setColorAt(0, kStripLeft);
  shade.setColorAt(1, kStripRight);
  p.fillRect(kStrip, shade);
  p.setPen(kShadow);
  p.drawLine(kStrip.left(), kStrip.bottom() + 1, kStrip.right() + 1, kStrip.bottom() + 1);

  p.drawImage(kStrip.left() + 2, kStrip.top() + (kStrip.height() - kEmblemSize) / 2, Emblem(kEmblemSize));

  // A groove between the list and the buttons.
  p.setPen(kShadow);
  p.drawLine(6, 99, kWidth - 7, 99);
  p.setPen(kHighlight);
  p.drawLine(6, 100, kWidth - 7, 100);
  return face;
}

bool HighContrastTheme()
{
  const QByteArray theme = qgetenv("GTK_THEME").toLower();
  return theme.startsWith("highcontrast");
}

QImage HandImage()
{
  const int width = static_cast<int>(std::char_traits<char>::length(kHand[0]));
  QImage image(width, static_cast<int>(kHand.size()), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < width; ++x) {
      const char c = kHand[static_cast<std::size_t>(y)][x];
      if (c == '#')
        image.setPixelColor(x, y, Qt::black);
      else if (c == '.')
        image.setPixelColor(x, y, Qt::white);
    }
  return image;
}

QCursor HandCursor() { return QCursor(QPixmap::fromImage(HandImage()), kHandHotSpot.x(), kHandHotSpot.y()); }
