#include "app/Networks.h"

#include "platform/aolclient/LocalNetwork.h"
#include "platform/irc/IrcNetwork.h"
#include "platform/mumble/MumbleNetwork.h"

std::vector<std::shared_ptr<aolclient::Network>> Networks()
{
  return {
      std::make_shared<mumble::MumbleNetwork>(), // first: it yields to a --irc of the command line
      std::make_shared<irc::IrcNetwork>(),
      std::make_shared<aolclient::LocalNetwork>(), // last: the room when no network is chosen
  };
}
