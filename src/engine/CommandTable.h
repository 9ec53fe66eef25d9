#pragma once

#include "engine/CommandRules.h"

#include <span>

class Form1;

/** A command block: the steps of one command, given the argument the dispatcher took. */
using Block = void (*)(Form1& form, const QString& argument);

/** One row of the command table. `letter` is 0 for the commands that take no argument. */
struct Command {
  const char16_t* word;
  Match match;
  int n;
  char16_t letter;
  int offset;
  Block block;
};

/** The rows, in the order in which every line is tested against them. */
std::span<const Command> CommandTable();
