#pragma once

// The panel's list scroll bars, drawn as the small screens of old drew them: a raised grey handle
// in a lighter groove.

class QScrollBar;

/** Draws `bar` with a grey handle and arrows in a lighter groove, whatever the desktop's style. */
void DrawClassicScrollBar(QScrollBar* bar);
