#pragma once

#include <QImage>

#include <string>

/**
 * The screen of an X display as it shows now, read from the server's frame buffer, or a null image
 * with the reason in `error`. The X library is loaded when first needed, so the tests need no more
 * than the library that every X client on the machine uses.
 */
QImage ReadScreen(const std::string& display, std::string* error);
