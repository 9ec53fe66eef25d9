#pragma once

#include "app/StreamOptions.h"
#include "platform/irc/IrcSettings.h"
#include "platform/mumble/MumbleSettings.h"

#include <QString>

#include <optional>

/** What the command line and the settings chose for this run. */
struct Options {
  bool console = false;
  bool raw = false;
  QString screenName;
  QString room;
  QString homepage;
  /** The chat network to sign on to; none: the room in this process. */
  std::optional<irc::IrcSettings> irc;
  /** The Mumble server whose channel is the room; none: IRC or the room in this process. */
  std::optional<mumble::MumbleSettings> mumble;
  /** The Icecast mount to stream to; none: tunzel streams nowhere. */
  std::optional<StreamSetup> stream;
};
