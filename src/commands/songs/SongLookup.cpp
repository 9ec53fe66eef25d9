#include "commands/songs/SongLookup.h"

#include "form/Bridge.h"
#include "form/Form1.h"
#include "form/Replies.h"
#include "interfaces/ChatMonitor.h"
#include "interfaces/EventLoop.h"
#include "interfaces/MediaPlayer.h"
#include "system/win32/Win32.h"
#include "text/Numbers.h"
#include "text/ReplaceText.h"
#include "text/RoomText.h"
#include "text/TimeText.h"
#include "text/Waits.h"

namespace {

const QString kMp3 = QStringLiteral(".mp3");

const QString kNotFound = QStringLiteral(" was not found.");
const QString kBeMoreSpecific = QStringLiteral(" be more specific.");
const QString kCouldNotBePlayed = QStringLiteral(" could not be played.");
const QString kPromptStart = QStringLiteral("type '.play' and 1-");
const QString kPromptEnd = QStringLiteral(" or '.cancel'");
const QString kInvalidNumber = QStringLiteral("invalid number");
const QString kCancelled = QStringLiteral("multiple strings cancelled");

/**
 * Shows the numbered matches of List1 in the owner's own client; nothing is sent to the room. The
 * client shows it as plain text, one line per carriage return, so each name is kept to one line.
 */
void ShowListing(const ListBox& matches)
{
  const win32::HWND transcript = TopDocumentText();
  if (transcript == 0)
    return;
  SetText(transcript, QString());
  QString listing;
  for (int i = 0; i < matches.ListCount(); ++i)
    listing += QString::number(i + 1) + QStringLiteral(". ") + OneLine(DisplayName(matches.List(i))) + QChar(13);
  SetText(transcript, listing);
}

/** Asks for a number from 1 to `count`, the size of the listing that selection mode answers. */
void PostPrompt(Form1& form, int count)
{
  form.listedMatches = count;
  Reply(kPromptStart + QString::number(count) + kPromptEnd);
}

/** Selects entry `index` of List1, plays it and announces it; holdloop holds it once it plays. */
void PlayMatch(Form1& form, int index)
{
  form.List1.SetListIndex(index);
  const QString entry = form.List1.List(index);
  const bool opened = form.MediaPlayer1.Open(SongPath(form.File1, entry));
  if (!WaitSeconds(form.loop, 1))
    return;
  if (AnnounceSong(form, opened, kNowPlaying, DisplayName(entry)))
    form.holdloop = true;
}

void BackToCommandMode(Form1& form)
{
  form.Chat1.StartScan();
  form.Chat2.StopScan();
}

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

constexpr char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

/**
 * Whether `name` lower-cased holds `s`, a lower-cased search text. The lookup reads every name of
 * the library, and most names are ASCII: those are searched in place, each character lowered as it
 * is compared. A name with any other character is lowered whole, as Unicode lowers it.
 */
bool LoweredHolds(QStringView name, const QString& s)
{
  const qsizetype n = name.size();
  const qsizetype m = s.size();
  if (m == 0)
    return true;
  const char16_t* text = name.utf16();
  const char16_t* wanted = QStringView(s).utf16();
  for (qsizetype i = 0; i < n; ++i) {
    // Lowering changes no character before another, so a match found so far stands.
    if (text[i] >= 0x80)
      return name.toString().toLower().contains(s, Qt::CaseSensitive);
    if (i + m > n || LowerAscii(text[i]) != wanted[0])
      continue;
    qsizetype j = 1;
    while (j < m && LowerAscii(text[i + j]) == wanted[j])
      ++j;
    if (j == m)
      return true;
  }
  return false;
}

/**
 * Whether `entry`, with every ".mp3" removed and then lower-cased, holds `s`. The usual name, whose
 * one ".mp3" is its ending, is cut in place, without building the shortened name.
 */
bool NameHolds(const QString& entry, const QString& s)
{
  const qsizetype mp3 = FirstMp3(entry);
  if (mp3 < 0 || mp3 == entry.size() - 4) {
    const QStringView name = QStringView(entry).first(mp3 < 0 ? entry.size() : mp3);
    // An empty name holds nothing, not even the empty search text.
    return !name.isEmpty() && LoweredHolds(name, s);
  }
  const QString name = DisplayName(entry);
  return !name.isEmpty() && LoweredHolds(name, s);
}

} // namespace

int FindSongs(Form1& form, const QString& search)
{
  form.List1.Clear();
  const QString s = search.toLower();
  QStringList matches;
  for (const QString& entry : form.File1.Entries())
    if (NameHolds(entry, s))
      matches.append(entry.toLower());
  form.List1.SetItems(std::move(matches));
  return form.List1.ListCount();
}

QString SongPath(const FileList& files, const QString& name)
{
  const QString& directory = files.Path();
  return directory.endsWith(u'/') ? directory + name : directory + u'/' + name;
}

QString DisplayName(const QString& fileName) { return ReplaceText(fileName, kMp3, QString()); }

void NotFoundReply(const QString& search) { ErrorReply(Bold(search) + kNotFound); }

void BeMoreSpecificReply(int count) { Reply(QString::number(count) + kMp3sFound + kBeMoreSpecific); }

void SongReply(Form1& form, const QString& label, const QString& name)
{
  Reply(label + ReplySeparator + RoomText(name) + QStringLiteral(" [") + DurationText(form.MediaPlayer1) +
        QStringLiteral("]"));
}

bool AnnounceSong(Form1& form, bool opened, const QString& label, const QString& name)
{
  if (opened)
    SongReply(form, label, name);
  else
    ErrorReply(Bold(RoomText(name)) + kCouldNotBePlayed);
  return opened;
}

namespace commands {

void Play(Form1& form, const QString& argument)
{
  const int count = FindSongs(form, argument);
  if (count >= 2) {
    ShowListing(form.List1);
    Reply(QString::number(count) + kMp3sFound);
    if (!WaitSeconds(form.loop, 1))
      return;
    // A ".play" handled during the wait may have refilled List1; the choice is checked against
    // the list as it is then, and this prompt keeps the count of this lookup.
    PostPrompt(form, count);
    form.Chat1.StopScan();
    form.Chat2.StartScan();
    return;
  }
  if (count == 0) {
    NotFoundReply(argument);
    WaitSeconds(form.loop, 1);
    return;
  }
  PlayMatch(form, 0);
}

} // namespace commands

void Chat2_ChatMsg(Form1& form, const QString& Screen_Name, const QString& What_Said)
{
  if (MatchesWord(What_Said, QString::fromUtf16(kPlayRule.word), kPlayRule.match) && IsOwner(Screen_Name)) {
    // The prompt that this line answers, asked again after an invalid number with its own count,
    // even when a lookup during the pump or the wait has refilled List1 since.
    const int listed = form.listedMatches;
    form.loop.DoEvents();
    if (form.unloaded)
      return;
    const QString argument = ArgumentOf(What_Said, kPlayRule.letter, kPlayRule.offset);
    if (const std::optional<int> index = ChoiceIndex(argument, form.List1.ListCount())) {
      PlayMatch(form, *index);
      if (form.unloaded)
        return;
      BackToCommandMode(form);
    } else {
      ErrorReply(kInvalidNumber);
      if (!WaitSeconds(form.loop, 1))
        return;
      PostPrompt(form, listed);
    }
  }
  if (MatchesWord(What_Said, QString::fromUtf16(kCancelWord), Match::Whole) && IsOwner(Screen_Name)) {
    Reply(kCancelled);
    BackToCommandMode(form);
  }
}

void File1_DblClick(Form1& form)
{
  const QString fileName = form.File1.FileName();
  const bool opened = form.MediaPlayer1.Open(SongPath(form.File1, fileName));
  if (!WaitSeconds(form.loop, 1))
    return;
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
