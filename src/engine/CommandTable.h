#pragma once

#include "form/CommandRules.h"

#include <QStringList>

#include <span>

class Form1;

/** A command block: the steps of one command, given the argument the dispatcher took. */
using Block = void (*)(Form1& form, const QString& argument);

/**
 * One row of the command table: its rule, its block, and what it does as the command help says it
 * (after the word and " - ").
 */
struct Command : CommandRule {
  Block block;
  const char* help;
};

/** The rows, in the order in which every line is tested against them. */
std::span<const Command> CommandTable();

/**
 * The lines of the command help, as the commands view lists them: "word - what it does", one for
 * each row of the command table, in its order, then the one of selection mode's ".cancel".
 */
QStringList CommandHelp();
