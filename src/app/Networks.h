#pragma once

#include "platform/aolclient/Network.h"

#include <memory>
#include <vector>

/**
 * Every place the room can be, in the order they are asked to Choose; the room in this process is
 * last and is chosen when no other is. A new network is one line in Networks.cpp.
 */
std::vector<std::shared_ptr<aolclient::Network>> Networks();
