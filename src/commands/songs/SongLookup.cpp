#include "commands/songs/SongLookup.h"

#include "form/Bridge.h"
#include "form/Form1.h"
#include "form/Replies.h"
#include "interfaces/ChatMonitor.h"
#include "interfaces/EventLoop.h"
#include "interfaces/MediaPlayer.h"
#include "system/files/NativeName.h"
#include "system/win32/Win32.h"
#include "text/Numbers.h"
#include "text/ReplaceText.h"
#include "text/RoomText.h"
#include "text/TimeText.h"
#include "text/Waits.h"

namespace {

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
void ShowListing(const ListBox& matches, const QStringList& extensions)
{
  const win32::HWND transcript = TopDocumentText();
  if (transcript == 0)
    return;
  SetText(transcript, QString());
  QString listing;
  for (int i = 0; i < matches.ListCount(); ++i)
    listing +=
        QString::number(i + 1) + QStringLiteral(". ") + OneLine(DisplayName(extensions, matches.List(i))) + QChar(13);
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
  if (AnnounceSong(form, opened, kNowPlaying, DisplayName(form.File1.Extensions(), entry)))
    form.holdloop = true;
}

void BackToCommandMode(Form1& form)
{
  form.Chat1.StartScan();
  form.Chat2.StopScan();
}

/**
 * Whether `name` holds `extension` (lower-case, with its dot) in any case at `at`: each character
 * lowered on its own, as ReplaceText lowers them, so this finds exactly the occurrences it finds.
 */
bool ExtensionAt(QStringView name, qsizetype at, QStringView extension)
{
  if (at + extension.size() > name.size())
    return false;
  for (qsizetype k = 0; k < extension.size(); ++k)
    if (name[at + k].toLower() != extension[k])
      return false;
  return true;
}

/**
 * Where `name` ends once its extension is cut off, when it holds one extension, in any case, and
 * only as its ending; its whole length when it holds none; -1 when it holds more (or one elsewhere).
 */
qsizetype PlainNameEnd(QStringView name, const QStringList& extensions)
{
  qsizetype end = name.size();
  int found = 0;
  for (qsizetype dot = name.indexOf(u'.'); dot >= 0; dot = name.indexOf(u'.', dot + 1)) {
    for (const QString& extension : extensions) {
      if (!ExtensionAt(name, dot, extension))
        continue;
      if (++found > 1 || dot + extension.size() != name.size())
        return -1;
      end = dot;
    }
  }
  return end;
}

constexpr char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

/** Text as names are matched: lower-cased, then composed (NFC), as a name and a search both are. */
QString MatchForm(const QString& text) { return text.toLower().normalized(QString::NormalizationForm_C); }

/**
 * Whether `name` lower-cased holds `s`, a search text in MatchForm. The lookup reads every name of
 * the library, and most names are ASCII: those are searched in place, each character lowered as it
 * is compared. A name with any other character is matched whole as it is shown (a byte that is no
 * UTF-8 as U+FFFD), lowered as Unicode lowers it and composed, so that a name written decomposed
 * matches the search typed composed.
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
      return MatchForm(platform::ShownFileName(name.toString())).contains(s, Qt::CaseSensitive);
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
 * Whether `entry`, with every extension removed and then lower-cased, holds `s`. The usual name,
 * whose one extension is its ending, is cut in place, without building the shortened name.
 */
bool NameHolds(const QString& entry, const QString& s, const QStringList& extensions)
{
  if (const qsizetype end = PlainNameEnd(entry, extensions); end >= 0) {
    const QStringView name = QStringView(entry).first(end);
    // An empty name holds nothing, not even the empty search text.
    return !name.isEmpty() && LoweredHolds(name, s);
  }
  const QString name = DisplayName(extensions, entry);
  return !name.isEmpty() && LoweredHolds(name, s);
}

} // namespace

QStringList MatchingSongs(const FileList& files, const QString& search)
{
  const QString s = MatchForm(search);
  QStringList matches;
  for (const QString& entry : files.Entries())
    if (NameHolds(entry, s, files.Extensions()))
      matches.append(entry.toLower());
  return matches;
}

int FindSongs(Form1& form, const QString& search)
{
  form.List1.Clear();
  form.List1.SetItems(MatchingSongs(form.File1, search));
  return form.List1.ListCount();
}

QString SongPath(const FileList& files, const QString& name)
{
  const QString& directory = files.Path();
  return directory.endsWith(u'/') ? directory + name : directory + u'/' + name;
}

QString DisplayName(const QStringList& extensions, const QString& fileName)
{
  QString name = fileName;
  for (const QString& extension : extensions)
    name = ReplaceText(name, extension, QString());
  return platform::ShownFileName(name);
}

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
    ShowListing(form.List1, form.File1.Extensions());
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
  if (AnnounceSong(form, opened, kNowPlaying, DisplayName(form.File1.Extensions(), fileName)))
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
