#pragma once

#include <QString>

class Form1;

/**
 * Makes the queue follow the player: when a song has ended (and no loop repeats it) the first
 * queued song that can be played starts, and each song the queue starts is announced when the
 * player says it is heard. Also keeps the player told which song follows, so that it runs into it
 * without a gap. Called once by the startup.
 */
void FollowQueue(Form1& form);

namespace commands {

/**
 * ".queue TEXT": looks the song up as ".play" does and puts the one match at the end of the queue;
 * ".queue" with no text lists the queue, one line a second, ending early when it changes meanwhile.
 */
void QueueOrList(Form1& form, const QString& argument);
/** ".next": the first queued song starts now. */
void Next(Form1& form, const QString& argument);
/** ".unqueue N": takes entry N out of the queue; ".unqueue" with no number empties it. */
void UnqueueOrEmpty(Form1& form, const QString& argument);

} // namespace commands
