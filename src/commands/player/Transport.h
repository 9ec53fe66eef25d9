#pragma once

#include <QString>

class Form1;

namespace commands {

/** ".stop": stops the player and ends repeating. */
void Stop(Form1& form, const QString& argument);
/** ".pause": holds the song that plays, and keeps the loop timer from starting it again. */
void Pause(Form1& form, const QString& argument);
/** ".unpause": resumes the song; while repeating is on, lets it repeat again. */
void Unpause(Form1& form, const QString& argument);
/** ".vol N": sets the volume to N percent of the range from -25 dB to full volume. */
void Vol(Form1& form, const QString& argument);
/** ".mute": silences the sound, which goes on playing. */
void Mute(Form1& form, const QString& argument);
/** ".unmute": brings the sound back. */
void Unmute(Form1& form, const QString& argument);
/** ".balance left", ".balance right", ".balance normal": moves the sound between the speakers. */
void BalanceLeft(Form1& form, const QString& argument);
void BalanceRight(Form1& form, const QString& argument);
void BalanceNormal(Form1& form, const QString& argument);
/** ".jump N": moves playback to N percent of the song's length. */
void Jump(Form1& form, const QString& argument);

} // namespace commands

/** Runs whenever the value of slidetime changes: seeks to that percentage of the song's length. */
void slidetime_Change(Form1& form);
