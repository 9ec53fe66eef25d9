#pragma once

#include <QString>

class FileList;
class Form1;

/** The command word of ".play", obeyed in command mode and, with a number, in selection mode. */
inline constexpr char16_t kPlayWord[] = u".play";

/** The labels of the announcements of a song that has started. */
inline const QString kNowPlaying = QStringLiteral("now playing");
inline const QString kNowLooping = QStringLiteral("now looping");
inline const QString kRandomPick = QStringLiteral("random");

/** Ends the count line of a lookup that found several songs, after the count. */
inline const QString kMp3sFound = QStringLiteral(" mp3s found.");

/**
 * Fills List1 with the lower-cased names of the File1 entries whose name, with every ".mp3" removed,
 * holds `search` lower-cased (an exact, case-sensitive search). Returns the number of matches.
 */
int FindSongs(Form1& form, const QString& search);

/** The full path of the file `name` of the listed directory. */
QString SongPath(const FileList& files, const QString& name);

/** A file name as the replies show it: every ".mp3", in any case, removed; the rest keeps its case. */
QString DisplayName(const QString& fileName);

/** The error reply for a search that found nothing, quoting the search text as typed. */
QString NotFoundReply(const QString& search);

/**
 * Posts, after the wait that follows Open, either `label › name [length]` when `opened`, or the
 * error that the song could not be played. Returns `opened`, so that the caller finishes the steps
 * that belong to a song that plays.
 */
bool AnnounceSong(Form1& form, bool opened, const QString& label, const QString& name);

namespace commands {
/** ".play": plays the one song that matches, or lists several and asks for a number. */
void Play(Form1& form, const QString& argument);
} // namespace commands

/** Selection mode: the ChatMsg handler of Chat2, taking ".play N" or ".cancel" from the owner. */
void Chat2_ChatMsg(Form1& form, const QString& Screen_Name, const QString& What_Said);

/** The double-click on the selected entry of the window's file list: plays it, in any mode. */
void File1_DblClick(Form1& form);

/**
 * Selects the entry `name` of File1 (its exact name, or else the first that equals it without
 * regard to case) and double-clicks it. False when the list has no such entry.
 */
bool DoubleClickFile(Form1& form, const QString& name);
