#pragma once

#include <QString>

class Form1;

/**
 * The tick of tmrloop: sets the player's repeat to "not held" and, unless holdloop holds it, tells the
 * player to play, which starts a song again that ended while it was held. The timer then sleeps
 * until something wakes it: its enabling, a change of holdloop (holdloop_Change) or an event of the
 * player (FollowLoop), so that it ticks once for each of those and never while a song plays on.
 */
void tmrloop_Timer(Form1& form);
/** The Change of holdloop: while tmrloop is enabled, hands the new hold to the player at once. */
void holdloop_Change(Form1& form);
/** Wakes tmrloop on each event of the player ("opened", "ended"), while the form is loaded. */
void FollowLoop(Form1& form);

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
