#pragma once

#include "form/Titles.h"

#include <QString>

class Form1;

/**
 * The load or unload line: a link to the maker's home page, in the link colour, reading the
 * program's name, " · ", `event` ("load" or "unload") and the time of day in brackets.
 */
QString AnnouncementLine(const Form1& form, const QString& event);

/** The advertisement's last line: a link to the maker's home page that reads the address itself. */
QString AdvertLinkLine(const QString& homepage);
