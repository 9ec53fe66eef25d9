#pragma once

// The window's two views (the MP3 files and the command help), hiding it, and the advertisement:
// the chat commands and the window's three text buttons that do the same.

#include "form/Titles.h"

#include <QString>

class Form1;

namespace commands {
/** ".coms": shows the window, also when hidden, in the commands view. */
void Coms(Form1& form, const QString& argument);
/** ".files": shows the window, also when hidden, in the files view. */
void Files(Form1& form, const QString& argument);
/** ".hide": hides the window; the view is kept. */
void Hide(Form1& form, const QString& argument);
/**
 * ".advert": posts the program's name, the number of MP3 files and a link to the home page, one
 * second apart; other events are handled during the waits, and the number is read after the first.
 */
void Advert(Form1& form, const QString& argument);
} // namespace commands

// The window's buttons. A hidden window takes no clicks, so each does nothing while it is hidden.

/** "&files": the files view, announced in the room. */
void Label2_Click(Form1& form);
/** "&coms": the commands view, announced in the room. */
void Label3_Click(Form1& form);
/** "&ok": hides the window, announced in the room. */
void Label4_Click(Form1& form);
