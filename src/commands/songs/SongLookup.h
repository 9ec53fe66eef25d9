#pragma once

#include "form/CommandRules.h"

#include <QString>
#include <QStringList>

class FileList;
class Form1;

/**
 * How ".play" is recognised and where its argument starts: the ".play" row of the command table,
 * which selection mode applies to its ".play N" too.
 */
inline constexpr CommandRule kPlayRule{u".play", Match::First, u'y', 2};

/** The word that ends selection mode without a choice. */
inline constexpr char16_t kCancelWord[] = u".cancel";
/** What ".cancel" does, as the command help says it. */
inline constexpr char kCancelHelp[] = "cancel multiple mp3s";

/** The labels of the announcements of a song that has started. */
inline const QString kNowPlaying = QStringLiteral("now playing");
inline const QString kNowLooping = QStringLiteral("now looping");
inline const QString kRandomPick = QStringLiteral("random");

/** Ends the count line of a lookup that found several songs, after the count. */
inline const QString kMp3sFound = QStringLiteral(" mp3s found.");

/**
 * Fills List1 with the lower-cased names of the File1 entries whose name, with every extension of
 * File1's (".mp3") removed and then lower-cased, holds `search` lower-cased; both are compared
 * composed (NFC), a name's bytes that are no UTF-8 as U+FFFD. The entries keep the names' bytes,
 * for opening. Returns the number of matches.
 */
int FindSongs(Form1& form, const QString& search);

/** The lower-cased names of the File1 entries that FindSongs would list, in File1's order; List1 stays. */
QStringList MatchingSongs(const FileList& files, const QString& search);

/** The full path of the file `name` of the listed directory. */
QString SongPath(const FileList& files, const QString& name);

/**
 * A file name as the replies show it: every occurrence of each of `extensions` (File1's, ".mp3"), in
 * any case, removed; the rest keeps its case, and a byte that is no UTF-8 shows as U+FFFD.
 */
QString DisplayName(const QStringList& extensions, const QString& fileName);

/** Posts the error reply for a search that found nothing, quoting the search text as typed. */
void NotFoundReply(const QString& search);

/** Posts that `count` songs matched where one is needed: the count and a request for a longer name. */
void BeMoreSpecificReply(int count);

/** Posts `label › name [length]` of the song the player holds; `name` is a file's name, shown as text. */
void SongReply(Form1& form, const QString& label, const QString& name);

/**
 * Posts, after the wait that follows Open, either SongReply's line when `opened`, or the
 * error that the song could not be played; `name` is a file's name, shown as text. Returns
 * `opened`, so that the caller finishes the steps that belong to a song that plays.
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
