#pragma once

#include <QString>

/** A real MP3 of a sine: `seconds` long, at `rate`, made with sox and lame. */
void MakeTone(const QString& path, int seconds, int rate, int hz);
