// The dispatcher and the three modes, fed a random sequence of lines from random speakers on the
// virtual clock with the fake player. The sequence runs twice: once as it is, once without the
// lines of the other members. Only the owner's lines may be obeyed, so both runs must end with the
// same lines posted by the owner and the same state of the player, the lists, the modes, the
// window and the setting. Lines reach tunzel at any moment, also during its waits.
//
// The owner's ".random" and ".rnd" are left out of the sequences: their pick is not repeatable, so
// the two runs could differ with nothing wrong. Another member's may appear, and must do nothing.

#include "../FuzzInput.h"
#include "../FuzzTarget.h"
#include "../FuzzText.h"

#include "commands/library/Directory.h"
#include "commands/songs/SongLookup.h"
#include "engine/CommandTable.h"
#include "form/CommandRules.h"
#include "interfaces/ChatMonitor.h"
#include "support/World.h"
#include "system/win32/CodePage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::array kFiles{"abba.mp3",     "ABBA - Waterloo.MP3", "holiday.mp3", "song one.mp3",
                        "song two.mp3", "Song Three.mp3",      "a&b <c>.mp3", "caf\xC3\xA9 \xE2\x82\xAC.mp3",
                        "x.mp3.mp3",    ".hidden.mp3",         "notes.txt",   "sub.mp3/"};

// Screen names that are not the owner's, some of them close to it.
const std::array kMembers{"Alice",  "owner", "OWNER",        "Owner ",        " Owner", "Owner\t", "Owner\r\nOwner",
                          "Owner:", "0wner", "Own\xD0\xB5r", "Owner\xC2\xA0", "Owner!", "Bob"};

const std::array kExtraWords{".cancel", ".yes", ".no"};

const std::array kSeparators{" ", "", "  ", "\t", " \r\n"};

const std::array kArguments{"",      "a",    "abba", "song", "o",     "1",      "2",      "3",    "0",
                            "1.5",   "2.5",  "-1",   "100",  "50",    "0.5",    "1e2",    "x",    "mp3",
                            "<b>",   "&",    "den",  "left", "right", "normal", "lounge", ".mp3", "\xE2\x82\xAC",
                            "Song ", " two", "99",   "101",  "1e999", "nan",    "7",      "4",    "   "};

const std::array kDelays{0.0, 0.0, 0.0, 0.0, 0.05, 0.4, 0.5, 0.999, 1.0, 1.5, 2.0, 3.7, 6.0};

constexpr int kMaxSteps = 48;
constexpr double kLastLineBy = 60.0;
constexpr double kSettle = 15.0;

/** The folders the sequences point ".dir" at; made once, the same for both runs. */
struct Folders {
  QTemporaryDir root{QDir::tempPath() + QStringLiteral("/tunzel-fuzz-dispatcher-XXXXXX")};
  QString library = root.path() + QStringLiteral("/Music");
  QString empty = root.path() + QStringLiteral("/empty");
  QString subfoldersOnly = root.path() + QStringLiteral("/only subfolders");
  QString file = root.path() + QStringLiteral("/Music/notes.txt");

  Folders()
  {
    QDir().mkpath(library);
    QDir().mkpath(empty);
    QDir().mkpath(subfoldersOnly + QStringLiteral("/x.mp3"));
    for (const char* name : kFiles) {
      const QString path = library + u'/' + QString::fromUtf8(name);
      if (path.endsWith(u'/')) {
        QDir().mkpath(path);
        continue;
      }
      QFile song(path);
      if (!song.open(QIODevice::WriteOnly))
        std::abort();
      // One song carries a tag, for ".inf".
      if (song.fileName().endsWith(QStringLiteral("holiday.mp3")))
        song.write(QByteArray("TAG") + QByteArray("Holiday").leftJustified(30, ' ') +
                   QByteArray("Madonna").leftJustified(30, ' ') + QByteArray("Madonna").leftJustified(30, ' ') +
                   "1983" + QByteArray(30, '\0') + '\x0C');
    }
  }
};

const Folders& SharedFolders()
{
  static const Folders folders;
  return folders;
}

struct Step {
  enum class Kind { Owner, Member, SignOffAndOn, CloseWelcomeAndComeBack, DoubleClick } kind;
  double at = 0.0;
  QString speaker;
  QString text;
};

QString Word(fuzz::Input& in)
{
  const std::size_t n = CommandTable().size() + kExtraWords.size();
  const std::size_t i = in.Below(static_cast<std::uint32_t>(n));
  QString word = i < CommandTable().size() ? QString::fromUtf16(CommandTable()[i].word)
                                           : QString::fromUtf8(kExtraWords[i - CommandTable().size()]);
  switch (in.Below(4)) {
  case 1:
    word = word.toUpper();
    break;
  case 2:
    word[1] = word[1].toUpper();
    break;
  default:
    break;
  }
  return word;
}

QString Argument(fuzz::Input& in)
{
  const Folders& folders = SharedFolders();
  switch (in.Below(10)) {
  case 0: {
    const std::array<QString, 7> directories{
        folders.library,           folders.library + u'/',        folders.empty, folders.subfoldersOnly, folders.file,
        folders.library.toUpper(), QStringLiteral("/nonexistent")};
    return in.Pick(std::span<const QString>(directories));
  }
  case 1:
    return in.Text(48);
  default:
    return QString::fromUtf8(in.Pick(std::span<const char* const>(kArguments)));
  }
}

QString Line(fuzz::Input& in)
{
  switch (in.Below(8)) {
  case 0:
    return in.Text(96);
  case 1:
    return Word(in);
  default:
    return Word(in) + QString::fromUtf8(in.Pick(std::span<const char* const>(kSeparators))) + Argument(in);
  }
}

/**
 * Whether the owner's line would draw a random song, which the comparison cannot repeat. The line
 * is judged as it will arrive: in the code page, and cut at a NUL, which ends a window's text.
 */
bool DrawsRandomly(const QString& line)
{
  const QString arriving = win32::FromAnsi(QByteArray(win32::ToAnsi(line).constData()));
  return MatchesWord(arriving, QStringLiteral(".random"), Match::Whole) ||
         MatchesWord(arriving, QStringLiteral(".rnd"), Match::First);
}

std::vector<Step> Decode(fuzz::Input& in)
{
  std::vector<Step> steps;
  double at = 0.0;
  while (!in.Empty() && steps.size() < kMaxSteps) {
    at += in.Pick(std::span<const double>(kDelays));
    if (at > kLastLineBy)
      break;
    Step step;
    step.at = at;
    const std::uint32_t kind = in.Below(20);
    if (kind < 10) {
      step.kind = Step::Kind::Owner;
      step.text = Line(in);
      if (DrawsRandomly(step.text))
        continue;
    } else if (kind < 18) {
      step.kind = Step::Kind::Member;
      step.speaker = in.Flag() ? in.Text(16) : QString::fromUtf8(in.Pick(std::span<const char* const>(kMembers)));
      if (step.speaker == World::kOwner)
        step.speaker.prepend(u'_');
      step.text = Line(in);
    } else if (kind == 18) {
      step.kind = in.Flag() ? Step::Kind::SignOffAndOn : Step::Kind::CloseWelcomeAndComeBack;
    } else {
      step.kind = Step::Kind::DoubleClick;
      step.text = QString::fromUtf8(in.Pick(std::span<const char* const>(kFiles)));
    }
    steps.push_back(step);
  }
  return steps;
}

/** Everything a run leaves behind that the owner's lines could have changed. */
QStringList State(World& w)
{
  Form1& f = w.form;
  auto yes = [](bool b) { return b ? QStringLiteral("yes") : QStringLiteral("no"); };
  QStringList s;
  s << QStringLiteral("opened: ") + w.player.Opened().join(u'|');
  s << QStringLiteral("player: %1 %2 %3 %4 %5 %6 %7")
           .arg(w.player.PlayState())
           .arg(w.player.Volume())
           .arg(w.player.Balance())
           .arg(yes(w.player.Mute()))
           .arg(w.player.CurrentPosition(), 0, 'g', 17)
           .arg(w.player.Duration(), 0, 'g', 17)
           .arg(w.player.Restarts());
  s << QStringLiteral("hold %1 loop %2").arg(yes(f.holdloop), yes(f.tmrloop.Enabled()));
  s << QStringLiteral("files %1 [%2] %3").arg(f.File1.Path(), f.File1.Entries().join(u'|')).arg(f.File1.ListIndex());
  s << QStringLiteral("matches [%1] %2").arg(f.List1.Items().join(u'|')).arg(f.List1.ListIndex());
  s << QStringLiteral("modes %1 %2 %3").arg(yes(f.Chat1.Scanning()), yes(f.Chat2.Scanning()), yes(f.Chat3.Scanning()));
  s << QStringLiteral("setting ") + f.settings.GetSetting(kSettingsApp, kDirectorySection, kDirectoryKey);
  s << QStringLiteral("txtdir ") + f.txtdir;
  s << QStringLiteral("window %1 %2 %3 %4 %5 %6")
           .arg(yes(f.visible))
           .arg(f.File1Top)
           .arg(f.lstcomsTop)
           .arg(f.Label1.caption, yes(f.Label6.visible), f.Label6.caption);
  s << QStringLiteral("slider %1").arg(f.slidetime.Value());
  s << QStringLiteral("room %1 keywords [%2] notices %3")
           .arg(w.client.RoomName(), w.client.KeywordsFollowed().join(u'|'))
           .arg(w.client.NoticesPressed());
  s << QStringLiteral("unloads %1 unloaded %2").arg(w.unloads).arg(yes(f.unloaded));
  return s;
}

struct Outcome {
  QStringList ownerLines;
  QStringList state;
};

Outcome Run(const std::vector<Step>& steps, bool withMembers)
{
  World w;
  w.player.SetDefaultLength(2.5);
  w.player.SetLength(QStringLiteral("holiday.mp3"), 1.25);
  w.player.SetLength(QStringLiteral("song one.mp3"), 0.5);
  w.player.MarkBroken(QStringLiteral("x.mp3.mp3"));
  if (!w.Load())
    std::abort(); // the world's own lock failed, which is no finding
  w.form.File1.SetPath(SharedFolders().library);
  // Both runs last equally long, whoever speaks last.
  const double end = steps.empty() ? 0.0 : steps.back().at;
  for (const Step& step : steps) {
    if (step.kind == Step::Kind::Member && !withMembers)
      continue;
    w.loop.PostAt(step.at, [&w, step] {
      switch (step.kind) {
      case Step::Kind::Owner:
        w.client.TypeLine(step.text);
        break;
      case Step::Kind::Member:
        w.room.MemberSays(step.speaker, step.text);
        break;
      case Step::Kind::SignOffAndOn:
        w.client.SignOff();
        w.client.SignOn(World::kOwner);
        break;
      case Step::Kind::CloseWelcomeAndComeBack:
        w.client.CloseWelcome();
        w.loop.PostAt(w.loop.Now() + 0.5, [&w] {
          w.client.SignOff();
          w.client.SignOn(World::kOwner);
        });
        break;
      case Step::Kind::DoubleClick:
        DoubleClickFile(w.form, step.text);
        break;
      }
    });
  }
  w.loop.RunUntil(end + kSettle);
  return {w.OwnerLines(), State(w)};
}

std::string Describe(const std::vector<Step>& steps)
{
  std::string text;
  for (const Step& step : steps) {
    text += std::to_string(step.at) + " ";
    switch (step.kind) {
    case Step::Kind::Owner:
      text += "owner " + fuzz::Shown(step.text);
      break;
    case Step::Kind::Member:
      text += "member " + fuzz::Shown(step.speaker) + " " + fuzz::Shown(step.text);
      break;
    case Step::Kind::SignOffAndOn:
      text += "sign off and on";
      break;
    case Step::Kind::CloseWelcomeAndComeBack:
      text += "close the welcome window";
      break;
    case Step::Kind::DoubleClick:
      text += "double-click " + fuzz::Shown(step.text);
      break;
    }
    text += "\n";
  }
  return text;
}

std::string Difference(const QStringList& a, const QStringList& b)
{
  for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
    if (a.value(i) != b.value(i))
      return "at " + std::to_string(i) + ": " + fuzz::Shown(a.value(i)) +
             " without the members: " + fuzz::Shown(b.value(i));
  return {};
}

} // namespace

TUNZEL_FUZZ_TARGET(dispatcher)(const std::uint8_t* data, std::size_t size)
{
  fuzz::Input in(data, size);
  const std::vector<Step> steps = Decode(in);
  const Outcome all = Run(steps, true);
  const Outcome ownerOnly = Run(steps, false);
  // TUNZEL_FUZZ_SHOW=1 shows what an input does: the sequence, the owner's lines and the state.
  if (std::getenv("TUNZEL_FUZZ_SHOW") != nullptr)
    std::fprintf(stderr, "%s---\n%s\n---\n%s\n", Describe(steps).c_str(), qPrintable(all.ownerLines.join(u'\n')),
                 qPrintable(all.state.join(u'\n')));
  FUZZ_CHECK(all.ownerLines == ownerOnly.ownerLines, "another member's line changed what the owner posted, " +
                                                         Difference(all.ownerLines, ownerOnly.ownerLines) + "\n" +
                                                         Describe(steps));
  FUZZ_CHECK(all.state == ownerOnly.state, "another member's line changed the state, " +
                                               Difference(all.state, ownerOnly.state) + "\n" + Describe(steps));
  return 0;
}
