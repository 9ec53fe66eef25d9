#pragma once

#include "support/World.h"

#include <gtest/gtest.h>

/** A world in command mode, with two songs listed ("a.mp3" and "b.mp3"): where a command's test starts. */
class ListeningOnTwoSongs : public ::testing::Test {
protected:
  void SetUp() override
  {
    world.Library({QStringLiteral("a.mp3"), QStringLiteral("b.mp3")});
    world.Listen();
  }
  World world;
};
