#pragma once

#include <QString>

class Form1;

namespace commands {
/**
 * ".inf": when exactly one file matches, posts its name and then its tag's album, title, year and
 * comment, a second apart; with several matches asks for a longer name. Only reads the file: the
 * player is never touched.
 */
void Inf(Form1& form, const QString& argument);
} // namespace commands
