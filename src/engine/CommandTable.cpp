/*
 * Ties each chat command to its matching rule, its block and its help text in one constant table.
 * The dispatcher walks the rows through CommandTable, and CommandHelp turns the same rows into
 * help lines, so row order fixes both the order of testing and the order of the help. A letter of
 * 0 marks a row without an argument, whose block gets an empty string. Otherwise letter and offset
 * locate the argument: in ".scroll" the first l is at index 5, and 5 + 3 = 8 is one past the space
 * after the seven-character word.
 */
#include "engine/CommandTable.h"

#include "commands/aol/PrivateRoom.h"
#include "commands/library/Directory.h"
#include "commands/library/Info.h"
#include "commands/library/Listings.h"
#include "commands/player/Fade.h"
#include "commands/player/Level.h"
#include "commands/player/Listen.h"
#include "commands/player/Looping.h"
#include "commands/player/Queue.h"
#include "commands/player/Transport.h"
#include "commands/songs/SongLookup.h"
#include "commands/window/ExitConfirmation.h"
#include "commands/window/Views.h"

#include <array>

namespace {

using namespace commands;

// word, match, argument letter, offset, block, help
const std::array kCommands{
    Command{kPlayRule, &Play, "play an mp3"},
    Command{u".stop", Match::Whole, 0, 0, &Stop, "stop current play"},
    Command{u".pause", Match::Whole, 0, 0, &Pause, "pause the current mp3"},
    Command{u".unpause", Match::Whole, 0, 0, &Unpause, "unpause the current mp3"},
    Command{u".pr", Match::First, u'r', 2, &Pr, "go to a private room"},
    Command{u".vol", Match::First, u'l', 2, &Vol, "set the audio volume"},
    Command{u".random", Match::Whole, 0, 0, &Random, "play a random mp3"},
    Command{u".mute", Match::Whole, 0, 0, &Mute, "mutes the mp3 sound"},
    Command{u".curdir", Match::Whole, 0, 0, &Curdir, "current mp3 directory"},
    Command{u".unmute", Match::Whole, 0, 0, &Unmute, "re-enable mp3 sound"},
    Command{u".count", Match::Whole, 0, 0, &Count, "counts all the mp3s"},
    Command{u".dir", Match::First, u'r', 2, &Dir, "set mp3 directory"},
    Command{u".coms", Match::Whole, 0, 0, &Coms, "view these commands"},
    Command{u".files", Match::Whole, 0, 0, &Files, "view the mp3s you have"},
    Command{u".hide", Match::Whole, 0, 0, &Hide, "hide the commands/files"},
    Command{u".exit", Match::Whole, 0, 0, &Exit, "unload the program"},
    Command{u".search", Match::First, u'h', 2, &Search, "count mp3s with strings"},
    Command{u".scroll", Match::First, u'l', 3, &Scroll, "scroll a select string"},
    Command{u".balance left", Match::Whole, 0, 0, &BalanceLeft, "make balance left"},
    Command{u".balance right", Match::Whole, 0, 0, &BalanceRight, "make balance right"},
    Command{u".balance normal", Match::Whole, 0, 0, &BalanceNormal, "middle balance"},
    Command{u".loop", Match::First, u'p', 2, &Loop, "loop a selected mp3"},
    Command{u".unloop", Match::Whole, 0, 0, &Unloop, "stops the mp3 loopings"},
    Command{u".rnd", Match::First, u'd', 2, &Rnd, "plays a random string mp3"},
    Command{u".advert", Match::Whole, 0, 0, &Advert, "advertise the program"},
    Command{u".jump", Match::First, u'p', 2, &Jump, "jumps to a % of an mp3"},
    Command{u".refresh", Match::Whole, 0, 0, &Refresh, "refresh mp3 files"},
    Command{u".inf", Match::First, u'f', 2, &Inf, "scroll an mp3's info"},
    Command{u".listen", Match::Whole, 0, 0, &Listen, "the link to hear the stream"},
    // Their argument starts one character after the word, as the rows above have it; none: the second block.
    Command{u".queue", Match::First, u'q', 6, &QueueOrList, "queue an mp3; alone, the queue"},
    Command{u".next", Match::Whole, 0, 0, &Next, "play the next mp3 of the queue"},
    Command{u".unqueue", Match::First, u'q', 6, &UnqueueOrEmpty, "unqueue mp3 N; alone, all"},
    Command{u".level on", Match::Whole, 0, 0, &LevelOn, "songs at one loudness"},
    Command{u".level off", Match::Whole, 0, 0, &LevelOff, "songs at their own loudness"},
    Command{u".level", Match::Whole, 0, 0, &LevelShow, "the loudness of the mp3"},
    Command{u".fade", Match::First, u'e', 2, &FadeOrShow, "crossfade N seconds; alone, how long"},
};

} // namespace

// The span points into the constant array and copies nothing, so a caller may keep it while the
// program runs.
std::span<const Command> CommandTable() { return kCommands; }

// Builds a new list on each call, one line longer than the table. The ".cancel" line is added
// separately because command mode has no row for it; a row would make the dispatcher test chat
// lines for it too.
QStringList CommandHelp()
{
  // Both texts are read up to their terminating zero, the word as UTF-16 and the help as UTF-8.
  // The ".stop" row gives ".stop - stop current play".
  const auto line = [](const char16_t* word, const char* help) {
    return QString::fromUtf16(word) + QStringLiteral(" - ") + QString::fromUtf8(help);
  };
  QStringList lines;
  for (const Command& row : kCommands)
    lines.append(line(row.word, row.help));
  // Selection mode's ".play N" shares the ".play" row's line.
  lines.append(line(kCancelWord, kCancelHelp));
  return lines;
}
