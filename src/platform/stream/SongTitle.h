#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace stream {

/** A song's artist and title as its tags give them; empty where they give none. */
struct SongTags {
  QString artist;
  QString title;
};

/**
 * The artist and title of an MP3 file's tags: its ID3v2 tag (versions 2.2 to 2.4, in any of their
 * text encodings) at its start, what that lacks from its ID3v1 tag at its end. `head` is the start of
 * the file (the tag of a song is read no further than kMostRead), `tail` its last 128 bytes.
 * Control characters become blanks, blanks at both ends go.
 */
SongTags ReadSongTags(const QByteArray& head, const QByteArray& tail);

/** How much of a file's start ReadSongTags looks at, at most. */
inline constexpr qsizetype kMostRead = qsizetype{1} << 20;

/**
 * The stream's title for the song at `path`: "ARTIST - TITLE" from its tags, the title alone when it
 * names no artist, and otherwise the file's name as it stands on disk without its extension, one of
 * `extensions` (".mp3", in any case). The file is opened and read within the call, and never waited
 * for (a FIFO or a device is not read).
 */
QString SongTitle(const QString& path, const QStringList& extensions = {QStringLiteral(".mp3")});

} // namespace stream
