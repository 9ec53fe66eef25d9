#pragma once

#include <functional>

/**
 * The Boolean behind holdloop: written and read as a bool, and it tells its Change handler each
 * time its value changes (not when a write leaves it as it was), so that the loop can hand the
 * change to the player as an order at once rather than looking at the value on every tick.
 */
class LoopHold {
public:
  LoopHold() = default;
  LoopHold(const LoopHold&) = delete;
  LoopHold& operator=(const LoopHold&) = delete;

  LoopHold& operator=(bool held)
  {
    if (held == m_held)
      return *this;
    m_held = held;
    if (onChange)
      onChange();
    return *this;
  }
  // A Boolean of the window as the blocks read it: implicit, as a bool would be.
  operator bool() const { return m_held; }

  std::function<void()> onChange;

private:
  bool m_held = false;
};
