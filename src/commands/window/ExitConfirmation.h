#pragma once

#include <QString>

class Form1;

namespace commands {
/** ".exit": asks for ".yes" or ".no" and listens for the answer only, until it comes. */
void Exit(Form1& form, const QString& argument);
} // namespace commands

/**
 * Exit-confirmation mode: the ChatMsg handler of Chat3. The owner's ".yes" unloads the window and
 * ends the program; ".no" says so and goes back to command mode. Every other line is ignored.
 */
void Chat3_ChatMsg(Form1& form, const QString& Screen_Name, const QString& What_Said);
