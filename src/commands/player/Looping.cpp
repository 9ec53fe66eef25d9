#include "commands/player/Looping.h"

#include "commands/songs/SongLookup.h"
#include "form/Form1.h"
#include "form/Replies.h"
#include "interfaces/MediaPlayer.h"
#include "system/diagnostics/ReportOnce.h"
#include "text/Waits.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <random>

namespace {

const QString kNoSongToStopRepeating = QStringLiteral("no song to stop repeating");
const QString kStoppedRepeating = QStringLiteral("stopped repeating");
const QString kNoMp3sToPlay = QStringLiteral("no mp3s to play");

std::mt19937 SeededGenerator()
{
  try {
    std::random_device device;
    std::array<std::random_device::result_type, std::mt19937::state_size> seed{};
    std::generate(seed.begin(), seed.end(), std::ref(device));
    std::seed_seq sequence(seed.begin(), seed.end());
    return std::mt19937(sequence);
  } catch (const std::exception& e) {
    platform::ReportOnce("player", "std::random_device", e.what(), "seeding the random draw from the clock");
    return std::mt19937(
        static_cast<std::mt19937::result_type>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  }
}

/** A fraction evenly spread over 0 <= r < 1, in single precision: 24 random bits. */
float RandomFraction()
{
  static std::mt19937 generator = SeededGenerator();
  constexpr float kScale = 1.0F / 16777216.0F; // 2^-24
  return static_cast<float>(generator() >> 8) * kScale;
}

/** Plays the file at `path` as a random pick, held from the loop timer before and after it opens. */
void PlayPick(Form1& form, const QString& path, const QString& label, const QString& name)
{
  form.holdloop = true;
  const bool opened = form.MediaPlayer1.Open(path);
  if (!WaitSeconds(form.loop, 1))
    return;
  if (AnnounceSong(form, opened, label, name))
    form.holdloop = true;
}

} // namespace

void tmrloop_Timer(Form1& form)
{
  // The player repeats by itself, on its own threads, so a seam stays gapless however long this
  // thread is busy; the tick tells it whether to and starts a song that ended anyway (one that
  // was held at its end, then released). Then the timer sleeps: nothing more is to be done until
  // the hold changes or the player says a song opened or ended, and each of those wakes it.
  form.MediaPlayer1.SetRepeat(!form.holdloop);
  if (!form.holdloop)
    form.MediaPlayer1.Play();
  form.tmrloop.Sleep();
}

void holdloop_Change(Form1& form)
{
  if (!form.tmrloop.Enabled())
    return;
  // The player reads its repeat switch when it reaches the end of the song: the hold goes to it at
  // once, however close that end is, and the tick that follows does the rest.
  form.MediaPlayer1.SetRepeat(!form.holdloop);
  form.tmrloop.Wake();
}

void FollowLoop(Form1& form)
{
  form.loopFollower = form.MediaPlayer1.Subscribe([&form](const PlayerEvent&) {
    if (!form.unloaded)
      form.tmrloop.Wake();
  });
}

int RandomNumber(int n)
{
  if (n <= 0)
    return 1;
  const double draw = std::floor(static_cast<double>(n) * RandomFraction() + 1.0);
  // The fraction stays below 1, but the product may round up to n for a large n.
  return std::min(static_cast<int>(draw), n);
}

namespace commands {

void Loop(Form1& form, const QString& argument)
{
  const int count = FindSongs(form, argument);
  if (count > 1) {
    BeMoreSpecificReply(count);
    return;
  }
  if (count == 0) {
    NotFoundReply(argument);
    WaitSeconds(form.loop, 1);
    return;
  }
  form.List1.SetListIndex(0);
  const QString entry = form.List1.List(0);
  const bool opened = form.MediaPlayer1.Open(SongPath(form.File1, entry));
  if (!WaitSeconds(form.loop, 1))
    return;
  if (!AnnounceSong(form, opened, kNowLooping, DisplayName(form.File1.Extensions(), entry)))
    return;
  form.tmrloop.SetEnabled(true);
  form.holdloop = false;
}

void Unloop(Form1& form, const QString&)
{
  const int selected = form.List1.ListIndex();
  if (selected < 0) {
    ErrorReply(kNoSongToStopRepeating);
    return;
  }
  SongReply(form, kStoppedRepeating, DisplayName(form.File1.Extensions(), form.List1.List(selected)));
  form.tmrloop.SetEnabled(false);
  form.MediaPlayer1.SetRepeat(false);
}

void Random(Form1& form, const QString&)
{
  const int count = form.File1.ListCount();
  if (count == 0) {
    ErrorReply(kNoMp3sToPlay);
    return;
  }
  // RandomNumber draws from 1 to count, and the draw is taken as a 0-based index: 1 to count - 1
  // stand for themselves and count, one past the end, for entry 0, so every entry has one chance
  // in count.
  const int r = RandomNumber(count);
  form.File1.SetListIndex(r == count ? 0 : r);
  const QString fileName = form.File1.FileName();
  PlayPick(form, SongPath(form.File1, fileName), kNowPlaying, DisplayName(form.File1.Extensions(), fileName));
}

void Rnd(Form1& form, const QString& argument)
{
  const int count = FindSongs(form, argument);
  if (count == 0) {
    NotFoundReply(argument);
    return;
  }
  // As for ".random": the 1-based draw is a 0-based index, and the draw of count stands for entry 0.
  form.List1.SetListIndex(0);
  const int r = RandomNumber(count);
  if (r != count)
    form.List1.SetListIndex(r);
  const QString entry = form.List1.List(form.List1.ListIndex());
  PlayPick(form, SongPath(form.File1, entry), kRandomPick, DisplayName(form.File1.Extensions(), entry));
}

} // namespace commands
