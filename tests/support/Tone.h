#pragma once

#include <QString>

/** A real MP3 of a sine: `seconds` long, at `rate`, made with sox and lame. */
void MakeTone(const QString& path, int seconds, int rate, int hz);

/** Puts an ID3v2.4 tag with the artist and the title (in UTF-8) in front of the MP3 at `path`. */
void AddTags(const QString& path, const QString& artist, const QString& title);
