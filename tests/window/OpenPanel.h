#pragma once

#include "support/World.h"
#include "widgets/panel/Panel.h"

#include <gtest/gtest.h>

#include <memory>

/**
 * Loads tunzel in `world` with three songs listed ("abba.mp3", "abc.mp3", "cher.mp3") and the room's
 * lines so far cleared, and makes its panel on the (offscreen) screen: where the panel's tests start.
 */
inline std::unique_ptr<Panel> OpenPanel(World& world)
{
  EXPECT_TRUE(world.Load());
  world.Library({QStringLiteral("abba.mp3"), QStringLiteral("abc.mp3"), QStringLiteral("cher.mp3")});
  world.ClearLines();
  return std::make_unique<Panel>(world.form, world.desktop);
}
