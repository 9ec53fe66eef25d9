#pragma once

#include <QString>

class Form1;

/**
 * The tick of tmrloop: sets the player's repeat to "not held" and, unless holdloop holds it, tells the
 * player to play, which starts a song again that ended while it was held.
 */
void tmrloop_Timer(Form1& form);

namespace commands {

/** ".loop TEXT": plays the one song that matches and repeats it until ".unloop" or ".stop". */
void Loop(Form1& form, const QString& argument);
/** ".unloop": ends the repeating; the song plays on to its end. */
void Unloop(Form1& form, const QString& argument);
/** ".random": plays a file of the directory, each with the same chance. */
void Random(Form1& form, const QString& argument);
/** ".rnd TEXT": plays one of the songs that match, each with the same chance. */
void Rnd(Form1& form, const QString& argument);

} // namespace commands

/**
 * A whole number from 1 to n, each with the same chance, for a list's entry count n; 1 for n of 0
 * or less. One generator serves the whole run, seeded once from the system's entropy source.
 */
int RandomNumber(int n);
