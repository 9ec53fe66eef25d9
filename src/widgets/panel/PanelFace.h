#pragma once

// The pictures of the window: its face, the emblem on the title strip and the hand pointer.

class QCursor;
class QImage;
class QPixmap;

/** The window's face: 176 x 121 pixels, light grey with a thin dark frame and the shaded title strip. */
QPixmap PanelFace();

/** The emblem at the title strip's left end, drawn `size` pixels square (also the program's icon). */
QImage Emblem(int size);

/**
 * Whether the desktop asks for a high-contrast theme: GTK_THEME names one ("HighContrast",
 * "HighContrastInverse", with or without a variant after a colon), as GNOME's high-contrast setting
 * and a user's own choice for one program set it. Read when a window is made.
 */
bool HighContrastTheme();

/** The pointing hand, black on white on transparent, its raised finger pointing up. */
QImage HandImage();
/** The hand as a cursor, its hot spot at the tip of the raised finger. */
QCursor HandCursor();
