#pragma once

#include <QColor>

/** Colour contrast as the accessibility guidelines measure it (WCAG 2). */
namespace contrast {

/** The relative luminance of an sRGB colour: 0 for black, 1 for white. */
double Luminance(QColor colour);

/** The contrast ratio of two colours, from 1 (the same) to 21 (black and white). */
double Ratio(QColor a, QColor b);

} // namespace contrast
