#pragma once

#include <QString>

class Form1;

/**
 * Fills List1 with the lower-cased names of the File1 entries whose name, with every ".mp3" removed,
 * holds `search` lower-cased (an exact, case-sensitive search). Returns the number of matches.
 */
int FindSongs(Form1& form, const QString& search);

namespace commands {
/** ".play": plays the one song that matches, or lists several and asks for a number. */
void Play(Form1& form, const QString& argument);
} // namespace commands

/** Selection mode: the ChatMsg handler of Chat2, taking ".play N" or ".cancel" from the owner. */
void Chat2_ChatMsg(Form1& form, const QString& Screen_Name, const QString& What_Said);

/** The double-click on the selected entry of the window's file list: plays it, in any mode. */
void File1_DblClick(Form1& form);

/**
 * Selects the entry `name` of File1 (its exact name, or else the first that equals it without
 * regard to case) and double-clicks it. False when the list has no such entry.
 */
bool DoubleClickFile(Form1& form, const QString& name);
