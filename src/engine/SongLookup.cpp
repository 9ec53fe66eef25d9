#include "engine/SongLookup.h"

#include "aol/Bridge.h"
#include "engine/CommandRules.h"
#include "engine/Replies.h"
#include "interfaces/ChatMonitor.h"
#include "interfaces/EventLoop.h"
#include "interfaces/MediaPlayer.h"
#include "platform/win32/Win32.h"
#include "text/Numbers.h"
#include "text/ReplaceText.h"
#include "text/TimeText.h"
#include "text/Waits.h"
#include "window/Form1.h"

namespace {

const QString kMp3 = QStringLiteral(".mp3");
const QString kCancelWord = QStringLiteral(".cancel");

const QString kNotFound = QStringLiteral(" was not found.");
const QString kCouldNotBePlayed = QStringLiteral(" could not be played.");
const QString kPromptStart = QStringLiteral("type '.play' and 1-");
const QString kPromptEnd = QStringLiteral(" or '.cancel'");
const QString kInvalidNumber = QStringLiteral("invalid number");
const QString kCancelled = QStringLiteral("multiple strings cancelled");

// The ".play" row's argument rule, which selection mode applies to its ".play N" too.
constexpr int kPlayMatchLength = 5;
constexpr char16_t kPlayLetter = u'y';
constexpr int kPlayOffset = 2;

/**
 * The first text control of the client's topmost document window: the transcript when that window
 * is the chat room. 0 when any window on the way is missing.
 */
win32::HWND TopDocumentText()
{
  using namespace win32;
  const HWND frame = FindWindowA("AOL Frame25", "AOL");
  const HWND mdi = frame == 0 ? 0 : FindWindowExA(frame, 0, "MDIClient", nullptr);
  const HWND document = mdi == 0 ? 0 : FindWindowExA(mdi, 0, "AOL Child", nullptr);
  return document == 0 ? 0 : FindWindowExA(document, 0, "RICHCNTL", nullptr);
}

/** Shows the numbered matches of List1 in the owner's own client; nothing is sent to the room. */
void ShowListing(const ListBox& matches)
{
  const win32::HWND transcript = TopDocumentText();
  if (transcript == 0)
    return;
  SetText(transcript, QString());
  QString listing;
  for (int i = 0; i < matches.ListCount(); ++i)
    listing += QString::number(i + 1) + QStringLiteral(". ") + DisplayName(matches.List(i)) + QChar(13);
  SetText(transcript, listing);
}

void PostPrompt(int count)
{
  ChatSend(ReplyPrefix + kPromptStart + QString::number(count) + kPromptEnd);
}

/** Selects entry `index` of List1, plays it and announces it; holdloop holds it once it plays. */
void PlayMatch(Form1& form, int index)
{
  form.List1.SetListIndex(index);
  const QString entry = form.List1.List(index);
  const QString name = DisplayName(entry);
  const bool opened = form.MediaPlayer1.Open(SongPath(form.File1, entry));
  WaitSeconds(form.loop, 1);
  if (AnnounceSong(form, opened, kNowPlaying, name))
    form.holdloop = true;
}

void BackToCommandMode(Form1& form)
{
  form.Chat1.StartScan();
  form.Chat2.StopScan();
}

} // namespace

namespace {

/**
 * Whether `name` holds ".mp3" in any case at `at`. Only ASCII letters lower-case to "m" and "p",
 * so this finds exactly the occurrences that ReplaceText finds.
 */
bool Mp3At(QStringView name, qsizetype at)
{
  return at + 4 <= name.size() && name[at] == u'.' && (name[at + 1] == u'm' || name[at + 1] == u'M') &&
         (name[at + 2] == u'p' || name[at + 2] == u'P') && name[at + 3] == u'3';
}

/** The first ".mp3", in any case, in `name`; -1 when there is none. */
qsizetype FirstMp3(QStringView name)
{
  for (qsizetype dot = name.indexOf(u'.'); dot >= 0; dot = name.indexOf(u'.', dot + 1))
    if (Mp3At(name, dot))
      return dot;
  return -1;
}

/**
 * Whether `entry` with every ".mp3" removed holds `s`. The lookup runs over every file of the
 * library, so the usual name, whose one ".mp3" is its ending, is searched in place, without
 * building the shortened name.
 */
bool NameHolds(const QString& entry, const QString& s)
{
  const qsizetype mp3 = FirstMp3(entry);
  if (mp3 < 0 || mp3 == entry.size() - 4) {
    const QStringView name = QStringView(entry).first(mp3 < 0 ? entry.size() : mp3);
    return !name.isEmpty() && name.contains(s, Qt::CaseSensitive);
  }
  const QString name = DisplayName(entry);
  return !name.isEmpty() && name.contains(s, Qt::CaseSensitive);
}

} // namespace

int FindSongs(Form1& form, const QString& search)
{
  form.List1.Clear();
  const QString s = search.toLower();
  QStringList matches;
  for (const QString& entry : form.File1.Entries()) {
    // Only the search text is lowered: a capital letter in a name is never part of a match. An
    // empty name holds nothing, not even the empty search text.
    if (NameHolds(entry, s))
      matches.append(entry.toLower());
  }
  form.List1.SetItems(std::move(matches));
  return form.List1.ListCount();
}

QString SongPath(const FileList& files, const QString& name)
{
  const QString& directory = files.Path();
  return directory.endsWith(u'/') ? directory + name : directory + u'/' + name;
}

QString DisplayName(const QString& fileName) { return ReplaceText(fileName, kMp3, QString()); }

QString NotFoundReply(const QString& search) { return ReplyPrefix + ReplyError + Bold(search) + kNotFound; }

bool AnnounceSong(Form1& form, bool opened, const QString& label, const QString& name)
{
  if (opened)
    ChatSend(ReplyPrefix + label + ReplySeparator + name + QStringLiteral(" [") + DurationText(form.MediaPlayer1) +
             QStringLiteral("]"));
  else
    ChatSend(ReplyPrefix + ReplyError + Bold(name) + kCouldNotBePlayed);
  return opened;
}

namespace commands {

void Play(Form1& form, const QString& argument)
{
  const int count = FindSongs(form, argument);
  if (count >= 2) {
    ShowListing(form.List1);
    ChatSend(ReplyPrefix + QString::number(count) + kMp3sFound);
    WaitSeconds(form.loop, 1);
    // A ".play" handled during the wait may have refilled List1; the choice is checked against
    // the list as it is then, and this prompt keeps the count of this lookup.
    PostPrompt(count);
    form.Chat1.StopScan();
    form.Chat2.StartScan();
    return;
  }
  if (count == 0) {
    ChatSend(NotFoundReply(argument));
    WaitSeconds(form.loop, 1);
    return;
  }
  PlayMatch(form, 0);
}

} // namespace commands

void Chat2_ChatMsg(Form1& form, const QString& Screen_Name, const QString& What_Said)
{
  if (MatchesWord(What_Said, QString::fromUtf16(kPlayWord), Match::First, kPlayMatchLength) &&
      IsOwner(Screen_Name)) {
    form.loop.DoEvents();
    const QString argument = ArgumentOf(What_Said, kPlayLetter, kPlayOffset);
    const int count = form.List1.ListCount();
    if (const std::optional<int> index = ChoiceIndex(argument, count)) {
      PlayMatch(form, *index);
      BackToCommandMode(form);
    } else {
      ChatSend(ReplyPrefix + ReplyError + kInvalidNumber);
      WaitSeconds(form.loop, 1);
      PostPrompt(count);
    }
  }
  if (MatchesWord(What_Said, kCancelWord, Match::Whole, 0) && IsOwner(Screen_Name)) {
    ChatSend(ReplyPrefix + kCancelled);
    BackToCommandMode(form);
  }
}

void File1_DblClick(Form1& form)
{
  const QString fileName = form.File1.FileName();
  const bool opened = form.MediaPlayer1.Open(SongPath(form.File1, fileName));
  WaitSeconds(form.loop, 1);
  if (AnnounceSong(form, opened, kNowPlaying, DisplayName(fileName)))
    form.holdloop = true;
}

bool DoubleClickFile(Form1& form, const QString& name)
{
  const QStringList& entries = form.File1.Entries();
  qsizetype index = entries.indexOf(name);
  for (qsizetype i = 0; index < 0 && i < entries.size(); ++i)
    if (QString::compare(entries.at(i), name, Qt::CaseInsensitive) == 0)
      index = i;
  if (index < 0)
    return false;
  form.File1.SetListIndex(static_cast<int>(index));
  File1_DblClick(form);
  return true;
}
