#pragma once

#include <QString>

class Form1;
namespace platform {
class EventLoop;
}

/** Types `keyword` (a keyword or a link) into the client's toolbar keyword box and submits it. */
void Keyword(const QString& keyword);

/** `text` with every space (U+0020) removed; other white space stays. */
QString RemoveSpaces(const QString& text);

/**
 * Takes the signed-on user into the room `name` (as typed; rooms compare without spaces and case):
 * types the client's private-room link and, while the room window's caption shows another room,
 * presses the client's refusal notice and types the link again. Posts "entered" in the new room on
 * arrival. Other events run throughout. Gives up, without the "entered" line, when no notice comes
 * within 10 seconds of a failed entry or after 10 refused entries; an empty name, or one of spaces
 * only, does nothing.
 */
void PrivateRoom(platform::EventLoop& loop, const QString& name);

namespace commands {
/** ".pr": announces the move and goes to the private room named. */
void Pr(Form1& form, const QString& argument);
} // namespace commands
