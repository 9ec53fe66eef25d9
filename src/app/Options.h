#pragma once

#include <QString>

/** What the command line and the settings chose for this run. */
struct Options {
  bool console = false;
  bool raw = false;
  QString screenName;
  QString room;
  QString homepage;
};
