#pragma once

#include <QByteArray>
#include <QString>

#include <cmath>

/** A real MP3 of a sine: `seconds` long, at `rate`, made with sox and lame. */
void MakeTone(const QString& path, int seconds, int rate, int hz);

/** Puts an ID3v2.4 tag with the artist and the title (in UTF-8) in front of the MP3 at `path`. */
void AddTags(const QString& path, const QString& artist, const QString& title);

/**
 * The two songs that the stream's and the voice's tests play, made in `folder`: "tone440.mp3" (60 s
 * of 440 Hz at 44.1 kHz) and "tone1000 48k.mp3" (30 s of 1 kHz at 48 kHz).
 */
void MakeTwoTones(const QString& folder);

/** A ratio of two levels in decibels. */
inline double Decibels(double ratio) { return 20.0 * std::log10(ratio); }

/** `size` as ID3v2 writes a size: four bytes of seven bits each, the most significant first. */
QByteArray Syncsafe(qsizetype size);
