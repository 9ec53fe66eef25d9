#pragma once

#include "form/CommandRules.h"

#include <span>

class Form1;

/** A command block: the steps of one command, given the argument the dispatcher took. */
using Block = void (*)(Form1& form, const QString& argument);

/** One row of the command table: its rule and its block. */
struct Command : CommandRule {
  Block block;
};

/** The rows, in the order in which every line is tested against them. */
std::span<const Command> CommandTable();
