#pragma once

#include <QString>

class MediaPlayer;

/** m:ss of the whole seconds of |v|, minutes not split into hours: 61.5 gives "1:01". */
QString SecondsText(double v);

/** A local time of day (seconds since midnight) as "h:mm am" / "h:mm pm": 13:07 gives "1:07 pm". */
QString ClockText(double timeOfDay);

/** mm:ss of `seconds`, whole seconds truncated, minutes not split into hours: 125 gives "02:05". */
QString MinutesSecondsText(double seconds);

/** MinutesSecondsText of the player's CurrentPosition. */
QString PositionText(const MediaPlayer& player);

/** MinutesSecondsText of the player's Duration; "00:00" while the length is unknown. */
QString DurationText(const MediaPlayer& player);
