#pragma once

// The mouse handlers of the window's labels. `button` is the button that went down or up
// (kLeftButton, kRightButton, kMiddleButton); `x` and `y` are the pointer's place within the label,
// in twips. The label that received a press receives the matching release, wherever the pointer is.

class Form1;

constexpr int kLeftButton = 1;
constexpr int kRightButton = 2;
constexpr int kMiddleButton = 4;

/** The drag strip: a left press drags the window until the left release, which snaps it to the edges. */
void Label5_MouseDown(Form1& form, int button, int x, int y);
void Label5_MouseUp(Form1& form, int button, int x, int y);
/** The title: a drag handle like the strip. */
void Label1_MouseDown(Form1& form, int button, int x, int y);
void Label1_MouseUp(Form1& form, int button, int x, int y);

/** "&files", "&coms", "&ok": drawn 20 twips lower while any button is held on them. */
void Label2_MouseDown(Form1& form, int button, int x, int y);
void Label2_MouseUp(Form1& form, int button, int x, int y);
void Label3_MouseDown(Form1& form, int button, int x, int y);
void Label3_MouseUp(Form1& form, int button, int x, int y);
void Label4_MouseDown(Form1& form, int button, int x, int y);
void Label4_MouseUp(Form1& form, int button, int x, int y);

/** "e": drawn 20 twips lower while a button is held on it; the release unloads the window. */
void Label7_MouseDown(Form1& form, int button, int x, int y);
void Label7_MouseUp(Form1& form, int button, int x, int y);
