#pragma once

#include <cstdint>

namespace platform {
class EventLoop;
}

/**
 * Waits about `n` whole seconds while the loop keeps dispatching every event, chat lines and timer
 * ticks included. The wait starts from the time of day rounded to the whole second, so it lasts
 * between n - 0.5 and n + 0.5 seconds; it sleeps between events and ends on time across midnight.
 * Returns false when the program is ending (the window unloaded before or during the wait, which
 * then returns at once): the caller posts nothing more and ends its block.
 */
bool WaitSeconds(platform::EventLoop& loop, std::int32_t n);
