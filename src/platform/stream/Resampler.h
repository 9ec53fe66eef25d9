#pragma once

#include "platform/mediaplayer/Resampler.h"

namespace stream {

/** The stream's and the voice's converter to their one rate is the player's. */
using platform::Resampler;

} // namespace stream
