#include "engine/CommandTable.h"

#include "aol/PrivateRoom.h"
#include "engine/ExitConfirmation.h"
#include "engine/SongLookup.h"
#include "library/Directory.h"
#include "library/Info.h"
#include "library/Listings.h"
#include "player/Fade.h"
#include "player/Level.h"
#include "player/Listen.h"
#include "player/Looping.h"
#include "player/Queue.h"
#include "player/Transport.h"
#include "window/Views.h"

#include <array>

namespace {

using namespace commands;

// word, match, n, argument letter, offset, block
const std::array kCommands{
    Command{kPlayRule, &Play},
    Command{u".stop", Match::Whole, 0, 0, 0, &Stop},
    Command{u".pause", Match::Whole, 0, 0, 0, &Pause},
    Command{u".unpause", Match::Whole, 0, 0, 0, &Unpause},
    Command{u".pr", Match::First, 3, u'r', 2, &Pr},
    Command{u".vol", Match::First, 4, u'l', 2, &Vol},
    Command{u".random", Match::Whole, 0, 0, 0, &Random},
    Command{u".mute", Match::Whole, 0, 0, 0, &Mute},
    Command{u".curdir", Match::Whole, 0, 0, 0, &Curdir},
    Command{u".unmute", Match::Whole, 0, 0, 0, &Unmute},
    Command{u".count", Match::Whole, 0, 0, 0, &Count},
    Command{u".dir", Match::First, 4, u'r', 2, &Dir},
    Command{u".coms", Match::Whole, 0, 0, 0, &Coms},
    Command{u".files", Match::Whole, 0, 0, 0, &Files},
    Command{u".hide", Match::Whole, 0, 0, 0, &Hide},
    Command{u".exit", Match::Whole, 0, 0, 0, &Exit},
    Command{u".search", Match::First, 7, u'h', 2, &Search},
    Command{u".scroll", Match::First, 7, u'l', 3, &Scroll},
    Command{u".balance left", Match::Whole, 0, 0, 0, &BalanceLeft},
    Command{u".balance right", Match::Whole, 0, 0, 0, &BalanceRight},
    Command{u".balance normal", Match::Whole, 0, 0, 0, &BalanceNormal},
    Command{u".loop", Match::First, 5, u'p', 2, &Loop},
    Command{u".unloop", Match::Whole, 0, 0, 0, &Unloop},
    Command{u".rnd", Match::First, 4, u'd', 2, &Rnd},
    Command{u".advert", Match::Whole, 0, 0, 0, &Advert},
    Command{u".jump", Match::First, 5, u'p', 2, &Jump},
    Command{u".refresh", Match::Whole, 0, 0, 0, &Refresh},
    Command{u".inf", Match::First, 4, u'f', 2, &Inf},
    Command{u".listen", Match::Whole, 0, 0, 0, &Listen},
    // Their argument starts one character after the word, as the rows above have it; none: the second block.
    Command{u".queue", Match::First, 6, u'q', 6, &QueueOrList},
    Command{u".next", Match::Whole, 0, 0, 0, &Next},
    Command{u".unqueue", Match::First, 8, u'q', 6, &UnqueueOrEmpty},
    Command{u".level on", Match::Whole, 0, 0, 0, &LevelOn},
    Command{u".level off", Match::Whole, 0, 0, 0, &LevelOff},
    Command{u".level", Match::Whole, 0, 0, 0, &LevelShow},
    Command{u".fade", Match::First, 5, u'e', 2, &FadeOrShow},
};

} // namespace

std::span<const Command> CommandTable() { return kCommands; }
