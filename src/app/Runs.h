#pragma once

struct Options;
namespace platform {
class Settings;
}

/**
 * The terminal run: the owner's lines come from standard input and the room's lines go to standard
 * output; it ends when the window unloads or the input ends. Needs the application object.
 */
int RunConsole(const Options& options, platform::Settings& settings);

/**
 * The desktop run: the panel and the chat client's window on the screen; the room's lines also go to
 * standard output. It ends when the window unloads. Needs a QApplication on a real display.
 */
int RunDesktop(const Options& options, platform::Settings& settings);
