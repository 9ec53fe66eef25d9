#pragma once

#include "app/StreamOptions.h"

#include <QString>

#include <memory>
#include <optional>

namespace aolclient {
class Network;
}

/** What the command line and the settings chose for this run. */
struct Options {
  bool console = false;
  bool raw = false;
  QString screenName;
  QString room;
  QString homepage;
  /** Where the room is: the chat network chosen, or the room in this process (never null once chosen). */
  std::shared_ptr<const aolclient::Network> network;
  /** The Icecast mount to stream to; none: tunzel streams nowhere. */
  std::optional<StreamSetup> stream;
};
