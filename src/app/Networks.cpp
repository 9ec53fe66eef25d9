#include "app/Networks.h"

#include "platform/aolclient/LocalNetwork.h"
#include "platform/irc/IrcNetwork.h"

std::vector<std::shared_ptr<aolclient::Network>> Networks()
{
  return {
      std::make_shared<irc::IrcNetwork>(),
      std::make_shared<aolclient::LocalNetwork>(), // last: the room when no network is chosen
  };
}
