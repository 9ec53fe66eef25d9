#pragma once

// Where the window's buttons stand, in twips from the form's top: where the form puts them, and
// where they are drawn while a mouse button is held on them, 20 twips lower.

/** "&files", "&coms" and "&ok", side by side below the list. */
constexpr int kButtonTop = 1540;
constexpr int kButtonPressedTop = kButtonTop + 20;

/** "e", the close button, at the right end of the title. */
constexpr int kCloseTop = 90;
constexpr int kClosePressedTop = kCloseTop + 20;
