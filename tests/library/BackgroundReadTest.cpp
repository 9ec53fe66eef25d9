// The library read away from the loop: the hand-over on the virtual clock with a reader the test
// holds, and real reads on a real thread with the real Qt loop.

#include "commands/library/Directory.h"
#include "engine/Startup.h"
#include "form/FileList.h"
#include "support/QtApplication.h"
#include "support/World.h"
#include "system/events/QtEventLoop.h"
#include "system/files/NativeName.h"
#include "text/NameOrder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using ::testing::ElementsAre;

namespace {

const QString kDirReply = QStringLiteral("mp3 directory \u203A ");

/** Makes `dir` with an empty file of each name, given as its bytes on disk. */
void MakeNamedFiles(const QString& dir, const std::vector<std::string>& names)
{
  QDir().mkpath(dir);
  const QByteArray base = platform::NativeFileName(dir) + '/';
  for (const std::string& name : names) {
    const QByteArray path = base + QByteArray::fromStdString(name);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ::close(fd);
  }
}

/**
 * A runner whose reads wait for the test: Start keeps the read, Release runs the last one started
 * and hands its names over as a posted task, as the program's thread would.
 */
class HeldReads final : public ListingReads {
public:
  explicit HeldReads(platform::EventLoop& loop) : m_loop(loop) {}
  void Start(Read read, HandOver handOver) override
  {
    if (m_read)
      ++stopped; // the read before is overtaken and never handed over
    m_read = std::move(read);
    m_handOver = std::move(handOver);
    ++started;
  }
  /** Reads and hands over the read last started, if any. */
  void Release()
  {
    if (!m_read)
      return;
    QStringList names = m_read(std::stop_token());
    m_read = nullptr;
    m_posted = m_loop.Post(
        [handOver = std::move(m_handOver), names = std::move(names)]() mutable { handOver(std::move(names)); });
  }
  bool Finish() override { return false; } // the posted hand-over comes on the virtual loop
  int started = 0;
  int stopped = 0;

private:
  platform::EventLoop& m_loop;
  Read m_read;
  HandOver m_handOver;
  platform::Posted m_posted;
};

class HeldRead : public ::testing::Test {
protected:
  void SetUp() override
  {
    auto held = std::make_unique<HeldReads>(world.loop);
    reads = held.get();
    world.form.File1.SetReads(std::move(held), world.loop);
    world.Listen();
    first = world.Scratch() + QStringLiteral("/First");
    second = world.Scratch() + QStringLiteral("/Second");
    MakeNamedFiles(first, {"b.mp3", "A.MP3", "c.mp3"});
    MakeNamedFiles(second, {"x.mp3", "y.mp3"});
  }
  /** Lets the held read go at virtual time `at`. */
  void ReleaseAt(double at)
  {
    world.loop.PostAt(at, [this] { reads->Release(); });
  }

  World world;
  HeldReads* reads = nullptr;
  QString first;
  QString second;
};

TEST_F(HeldRead, DirAnswersOnceTheListIsInPlaceAndOtherOrdersAtOnceMeanwhile)
{
  world.Owner(QStringLiteral(".dir ") + first);
  EXPECT_TRUE(world.form.File1.Reading());
  EXPECT_TRUE(world.Replies().isEmpty()) << ".dir answers once its list is in place";
  EXPECT_EQ(world.form.File1.EntriesInPlace(), QStringList()) << "nothing changes before the hand-over";

  world.Owner(QStringLiteral(".vol 50"));
  EXPECT_EQ(world.player.Volume(), -1250);
  EXPECT_THAT(world.Replies(), ElementsAre(u"volume set to \u203A 50%")) << "answered while the folder is read";

  // .count needs the list: it waits for it, and the loop goes on meanwhile.
  const double asked = world.loop.Now();
  ReleaseAt(asked + 3.0);
  world.Owner(QStringLiteral(".count"));
  EXPECT_GE(world.loop.Now(), asked + 3.0);
  EXPECT_THAT(world.Replies(),
              ElementsAre(u"volume set to \u203A 50%", kDirReply + first.toLower() + u'/', u"total mp3s \u203A 3"));
  EXPECT_THAT(world.form.File1.Entries(), ElementsAre(u"A.MP3", u"b.mp3", u"c.mp3"));
  EXPECT_EQ(world.form.File1.Path(), first);
  EXPECT_EQ(world.settings.GetSetting(kSettingsApp, kDirectorySection, kDirectoryKey), first + u'/');
  EXPECT_FALSE(world.form.File1.Reading());
}

TEST_F(HeldRead, TheLaterDirWinsAndTheEarlierIsStillAnsweredFirst)
{
  world.Owner(QStringLiteral(".dir ") + first);
  world.Owner(QStringLiteral(".dir ") + second);
  EXPECT_EQ(reads->started, 2);
  EXPECT_EQ(reads->stopped, 1);
  EXPECT_TRUE(world.Replies().isEmpty());
  reads->Release();
  world.Settle();
  EXPECT_THAT(world.Replies(), ElementsAre(kDirReply + first.toLower() + u'/', kDirReply + second.toLower() + u'/'));
  EXPECT_THAT(world.form.File1.Entries(), ElementsAre(u"x.mp3", u"y.mp3"));
  EXPECT_EQ(world.form.File1.Path(), second);
  EXPECT_EQ(world.settings.GetSetting(kSettingsApp, kDirectorySection, kDirectoryKey), second + u'/');
  world.ClearLines();
  world.Owner(QStringLiteral(".curdir"));
  EXPECT_THAT(world.Replies(), ElementsAre(QStringLiteral("dir \u203A ") + second + u'/'));
}

TEST_F(HeldRead, RefreshAnswersAtOnceAndTheListFollowsTheDiskAtTheHandOver)
{
  world.Owner(QStringLiteral(".dir ") + first);
  reads->Release();
  world.Settle();
  MakeNamedFiles(first, {"d.mp3"});
  world.ClearLines();

  world.Owner(QStringLiteral(".refresh"));
  EXPECT_THAT(world.Replies(), ElementsAre(u"mp3 file list refreshed"));
  EXPECT_EQ(world.form.File1.EntriesInPlace().size(), 3) << "the old list stands until the new one is read";
  ReleaseAt(world.loop.Now() + 1.0);
  world.Owner(QStringLiteral(".count"));
  EXPECT_THAT(world.Replies(), ElementsAre(u"mp3 file list refreshed", u"total mp3s \u203A 4"));
}

TEST_F(HeldRead, AVanishedFolderListsNothingAsBefore)
{
  world.Owner(QStringLiteral(".dir ") + first);
  ASSERT_TRUE(QDir(first).removeRecursively());
  reads->Release();
  world.Settle();
  EXPECT_THAT(world.Replies(), ElementsAre(kDirReply + first.toLower() + u'/'));
  EXPECT_EQ(world.form.File1.ListCount(), 0);
  EXPECT_EQ(world.form.File1.FileName(), QString());
}

TEST(HeldStart, TheStartAnswersBeforeTheRememberedFolderIsRead)
{
  World world;
  const QString music = world.Scratch() + QStringLiteral("/Music");
  MakeNamedFiles(music, {"a.mp3", "b.mp3"});
  world.settings.SaveSetting(kSettingsApp, kDirectorySection, kDirectoryKey, music + u'/');
  auto held = std::make_unique<HeldReads>(world.loop);
  HeldReads* reads = held.get();
  world.form.File1.SetReads(std::move(held), world.loop);
  ASSERT_TRUE(world.Load());
  EXPECT_EQ(reads->started, 1);
  EXPECT_TRUE(world.form.File1.Reading());
  ASSERT_FALSE(world.Lines().empty()) << "the load line is shown while the folder is read";
  world.Owner(QStringLiteral(".mute"));
  EXPECT_TRUE(world.player.Mute());
  world.loop.PostAt(world.loop.Now() + 2.0, [reads] { reads->Release(); });
  world.Owner(QStringLiteral(".count"));
  EXPECT_EQ(world.Replies().last(), QStringLiteral("total mp3s \u203A 2"));
}

// The order and the display of a real folder: whatever the disk's order, File1 lists by
// NameOrderKey of the name as shown, names equal but for case by their bytes, and every name opens
// its own file. The reference is the rule written plainly, over enough names that long runs of one
// beginning are sorted too.
TEST(SongNames, KeepTheirOrderAndBytesWhateverTheyAreMadeOf)
{
  std::vector<std::string> names = {
      "abba.mp3",
      "ABBA.mp3",
      "Abba.MP3",
      "abba live.mp3",
      "Abba-mix.mp3",
      "abba1.mp3",
      ".hidden.mp3",
      ".mp3",
      "Ärger.mp3",
      "ärger.mp3",
      "arger.mp3",
      "Straße.mp3",
      "STRASSE.mp3",
      "strasse.mp3",
      "\xce\x91\xce\xb2.mp3",
      "\xce\xb1\xce\xb2.mp3",
      "\xf0\x9f\x8e\xb5 song.mp3",
      "\xee\x80\x80 private.mp3",
      "\xef\xbf\xbd.mp3",
      "caf\xe9.mp3",
      "CAF\xc9.mp3",
      "\xff\xfe odd.mp3",
      "\xc2\x80 c1.mp3",
      "a.b.c.mp3",
      "a b.mp3",
      "a-b.mp3",
      "a\x01"
      "b.mp3",
      "zz.mp3",
      "not a song.txt",
  };
  // Runs of one long beginning, with the case, the dots and the ends varied.
  std::mt19937 random(7);
  const std::string stems[] = {"the same long beginning ", "The Same Long Beginning ", "the.same.long.",
                               "\xc3\x9f"
                               "eta "};
  for (int i = 0; i < 400; ++i) {
    std::string name = stems[static_cast<std::size_t>(i) % 4];
    for (int k = 0; k < 1 + static_cast<int>(random() % 6); ++k)
      name += "aAb.B -\xc3\xa9"[random() % 9];
    name += std::to_string(random() % 50);
    name += i % 5 == 0 ? ".MP3" : ".mp3";
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());

  QTemporaryDir scratch;
  const QString dir = scratch.path() + QStringLiteral("/mixed");
  MakeNamedFiles(dir, names);
  QDir().mkpath(dir + QStringLiteral("/folder.mp3"));

  struct Expected {
    QString key;
    std::string bytes;
  };
  std::vector<Expected> expected;
  for (const std::string& bytes : names) {
    if (bytes.size() < 4 || QByteArray::fromStdString(bytes.substr(bytes.size() - 4)).toLower() != ".mp3")
      continue;
    const QString name = platform::FileNameFromNative(QByteArray::fromStdString(bytes));
    expected.push_back({NameOrderKey(platform::ShownFileName(name)), bytes});
  }
  std::sort(expected.begin(), expected.end(), [](const Expected& a, const Expected& b) {
    const int byKey = QStringView(a.key).compare(QStringView(b.key));
    return byKey != 0 ? byKey < 0 : a.bytes < b.bytes;
  });

  const QStringList listed = ReadSongNames(dir, {QStringLiteral(".mp3")});
  ASSERT_EQ(static_cast<std::size_t>(listed.size()), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(platform::NativeFileName(listed[static_cast<qsizetype>(i)]).toStdString(), expected[i].bytes);
    EXPECT_EQ(::access(platform::NativeFileName(dir + u'/' + listed[static_cast<qsizetype>(i)]).constData(), F_OK), 0);
  }
  const QString latin1 = QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(".mp3");
  EXPECT_TRUE(listed.contains(latin1)) << "a byte that is no UTF-8 stands for itself";
  EXPECT_EQ(platform::ShownFileName(latin1), QStringLiteral("caf\uFFFD.mp3"));

  FileList files({QStringLiteral(".mp3")});
  files.SetPath(dir);
  EXPECT_EQ(files.Entries(), listed) << "the same at every reading";

  // Names that are no UTF-8 are removed by their bytes, which QTemporaryDir cannot do.
  for (const std::string& name : names)
    ::unlink((platform::NativeFileName(dir) + '/' + QByteArray::fromStdString(name)).constData());
}

// The names of a read share blocks of memory: one taken out of the list keeps its text when the
// list goes, and one changed changes alone.
TEST(SongNames, TakenOutOfTheListTheyAreTheirOwn)
{
  QTemporaryDir scratch;
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i)
    names.push_back("name " + std::to_string(i) + ".mp3");
  MakeNamedFiles(scratch.path(), names);
  QString kept;
  QString changed;
  QString neighbour;
  {
    const QStringList listed = ReadSongNames(scratch.path(), {QStringLiteral(".mp3")});
    ASSERT_EQ(listed.size(), 5000);
    kept = listed[0];
    changed = listed[1];
    changed.append(QStringLiteral(" and more"));
    EXPECT_EQ(listed[1], QStringLiteral("name 1.mp3")) << "the list's own entry stays as it was";
    EXPECT_EQ(listed[2], QStringLiteral("name 10.mp3"));
    neighbour = listed[2];
  }
  EXPECT_EQ(kept, QStringLiteral("name 0.mp3"));
  kept.append(QStringLiteral(" kept"));
  EXPECT_EQ(kept, QStringLiteral("name 0.mp3 kept"));
  EXPECT_EQ(changed, QStringLiteral("name 1.mp3 and more"));
  EXPECT_EQ(neighbour, QStringLiteral("name 10.mp3")) << "the change of the one before leaves it alone";
  EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(neighbour.utf16())), neighbour)
      << "each name ends in a NUL of its own";
}

/** A read that waits for the test, or for its stop, before it reads the folder for real. */
class Gate {
public:
  void Open()
  {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }
  /** Waits until opened or `stop`; whether it was opened. */
  bool Wait(std::stop_token stop)
  {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, stop, [this] { return m_open; });
    return m_open;
  }

private:
  std::mutex m_mutex;
  std::condition_variable_any m_changed;
  bool m_open = false;
};

/** The program's runner, each read held at a gate first. */
class GatedReads final : public ListingReads {
public:
  GatedReads(platform::EventLoop& loop, Gate& gate) : m_gate(gate), m_wake(loop), m_threads(loop) {}
  void Start(Read read, HandOver handOver) override
  {
    m_threads.Start(
        [this, read = std::move(read)](std::stop_token stop) {
          ++entered;
          m_wake.Post([] {}); // an event, for the loop that waits to see it
          QStringList names = m_gate.Wait(stop) ? read(stop) : QStringList();
          read_ = true;
          return names;
        },
        std::move(handOver));
  }
  bool Finish() override { return m_threads.Finish(); }
  /** Whether a read has returned (its hand-over follows at once). */
  bool finished() const { return read_.load(); }
  std::atomic<int> entered{0};
  std::atomic<bool> read_{false}; // before the threads, which go first and use it

private:
  Gate& m_gate;
  platform::Posts m_wake;
  ThreadedReads m_threads;
};

/** Runs `loop` until `done` or 30 s. */
bool WaitFor(platform::QtEventLoop& loop, const std::function<bool()>& done)
{
  const double deadline = loop.Now() + 30.0;
  while (!done() && loop.Now() < deadline)
    loop.WaitForEvent(deadline);
  return done();
}

class ThreadedRead : public ::testing::Test {
protected:
  void SetUp() override
  {
    dir = scratch.path() + QStringLiteral("/big");
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i)
      names.push_back("song " + std::to_string(i) + (i % 7 == 0 ? ".MP3" : ".mp3"));
    MakeNamedFiles(dir, names);
  }
  bool application = (EnsureCoreApplication(), true); // before the loop
  QTemporaryDir scratch;
  QString dir;
  platform::QtEventLoop loop;
  Gate gate;
};

TEST_F(ThreadedRead, TheLoopAnswersWhileAThreadReadsAndTakesTheListInOneStep)
{
  FileList files({QStringLiteral(".mp3")});
  auto gated = std::make_unique<GatedReads>(loop, gate);
  GatedReads* reads = gated.get();
  files.SetReads(std::move(gated), loop);
  int changes = 0;
  files.onChanged = [&] { ++changes; };
  bool done = false;
  files.Load(dir, [&] { done = true; });

  // An order on the loop is answered while the thread is held in its read.
  bool answered = false;
  platform::Posted order = loop.Post([&] { answered = true; });
  ASSERT_TRUE(WaitFor(loop, [&] { return answered && reads->entered.load() == 1; }));
  EXPECT_TRUE(files.Reading());
  EXPECT_FALSE(done);
  EXPECT_EQ(files.EntriesInPlace().size(), 0);
  EXPECT_EQ(changes, 0);

  gate.Open();
  ASSERT_TRUE(WaitFor(loop, [&] { return done; }));
  EXPECT_EQ(changes, 1) << "the list changes in one step";
  EXPECT_EQ(files.ListCount(), 5000);
  EXPECT_EQ(files.Path(), dir);
  EXPECT_EQ(files.Entries(), ReadSongNames(dir, {QStringLiteral(".mp3")}));
}

TEST_F(ThreadedRead, WhatNeedsTheListWaitsForItWithoutHoldingTheLoop)
{
  FileList files({QStringLiteral(".mp3")});
  files.SetReads(std::make_unique<GatedReads>(loop, gate), loop);
  files.Load(dir);
  bool answered = false;
  platform::Posted order = loop.Post([&] { answered = true; });
  platform::Posted open = loop.PostDelayed(0.2, [&] { gate.Open(); });
  EXPECT_EQ(files.ListCount(), 5000) << "answered from the list that was asked for";
  EXPECT_TRUE(answered) << "the loop went on while .count waited";
}

// As an order does: the wait for the list inside a task of the loop, while the thread hands over.
TEST_F(ThreadedRead, AWaitInsideATaskOfTheLoopGetsTheList)
{
  FileList files({QStringLiteral(".mp3")});
  auto gated = std::make_unique<GatedReads>(loop, gate);
  GatedReads* reads = gated.get();
  files.SetReads(std::move(gated), loop);
  files.Load(dir);
  ASSERT_TRUE(WaitFor(loop, [&] { return reads->entered.load() == 1; }));
  int counted = -1;
  platform::Posted order = loop.Post([&] {
    gate.Open();
    // The thread's hand-over is posted while this task runs.
    while (!reads->finished())
      std::this_thread::yield();
    counted = files.ListCount();
  });
  ASSERT_TRUE(WaitFor(loop, [&] { return counted >= 0; }));
  EXPECT_EQ(counted, 5000);
}

TEST_F(ThreadedRead, ALaterReadWinsAndTheEarlierEndsWithoutAHandOver)
{
  const QString small = scratch.path() + QStringLiteral("/small");
  MakeNamedFiles(small, {"one.mp3"});
  FileList files({QStringLiteral(".mp3")});
  auto gated = std::make_unique<GatedReads>(loop, gate);
  GatedReads* reads = gated.get();
  files.SetReads(std::move(gated), loop);
  std::vector<QString> done;
  files.Load(dir, [&] { done.push_back(QStringLiteral("big")); });
  ASSERT_TRUE(WaitFor(loop, [&] { return reads->entered.load() == 1; }));
  files.Load(small, [&] { done.push_back(QStringLiteral("small")); });
  gate.Open();
  ASSERT_TRUE(WaitFor(loop, [&] { return done.size() == 2; }));
  EXPECT_THAT(done, ElementsAre(u"big", u"small"));
  EXPECT_THAT(files.Entries(), ElementsAre(u"one.mp3"));
  // Nothing of the earlier read comes later.
  const double until = loop.Now() + 0.3;
  loop.WaitUntil(until);
  EXPECT_THAT(files.Entries(), ElementsAre(u"one.mp3"));
  EXPECT_EQ(files.Path(), small);
}

TEST_F(ThreadedRead, TheEndDuringAReadStopsItAndHandsNothingOver)
{
  bool done = false;
  {
    FileList files({QStringLiteral(".mp3")});
    files.SetReads(std::make_unique<GatedReads>(loop, gate), loop);
    files.Load(dir, [&] { done = true; });
    // A real read, not held, of the same folder in flight beside it as the list goes.
    FileList other({QStringLiteral(".mp3")});
    other.SetReads(std::make_unique<ThreadedReads>(loop), loop);
    other.Load(dir, [&] { done = true; });
  }
  // Whatever the threads posted went with them.
  loop.WaitUntil(loop.Now() + 0.3);
  EXPECT_FALSE(done);
}

} // namespace
