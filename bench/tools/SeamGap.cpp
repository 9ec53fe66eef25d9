// bench_seam_gap CAPTURE RATE SONG: the silence that repeating SONG put between its plays.
//
// CAPTURE is what SDL's disk driver rendered (interleaved stereo 32-bit float at RATE). SONG is the
// file that was repeated; its own silence at its start and end is measured by decoding it, so that
// only what the player added counts. Prints one line of "key value" pairs:
//   plays      how many plays of SONG the sound between the first and last sound spans
//   seams      the seams that span holds: whole plays less one (0: nothing was measured)
//   gaps       silent runs of 3 frames or more found between the first and last sound, beyond the
//              song's own silence at its start and end
//   own_ms     the song's own silence, end plus start
//   max_ms     the longest gap, less own_ms (0 when no gap was found)
//   median_ms  the median gap, less own_ms
//   max_frames the longest gap in frames, less the song's own silence
//   inserted_frames  all silent frames beyond the song's own, summed over the gaps
//   exact_plays      the whole plays that are the decoded song sample for sample (bit for bit)
//   exact_seams      the seams that join two such plays, each where it belongs: no frame lost,
//                    added or changed on either side of the seam
//   differing_frames frames between the first sound and the last whole play that differ from the
//                    decoded song at their place (0 for a sample-exact capture)
//   first_differing  the play in which the first of those lies (-1: none)
//   start_frame      the capture's frame where the first play begins; play_frames the song's length
//   exact_map        one letter a whole play, in order: "x" sample-exact, "-" not
// The plays are found by the first frames of sound: the capture is the decoded song repeated from
// there on, or every later frame is counted as differing.

#include "platform/mediaplayer/Decoders.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr float kSilent = 1e-4F;
/** Shorter runs are the waveform passing through zero, not a gap. */
constexpr std::size_t kMinGapFrames = 3;

bool Silent(const float* frame) { return std::fabs(frame[0]) < kSilent && std::fabs(frame[1]) < kSilent; }

/** Silent frames at the start and at the end of `samples` (stereo). */
std::pair<std::size_t, std::size_t> Edges(const std::vector<float>& samples)
{
  const std::size_t frames = samples.size() / 2;
  std::size_t start = 0;
  while (start < frames && Silent(&samples[start * 2]))
    ++start;
  std::size_t end = 0;
  while (end < frames - start && Silent(&samples[(frames - 1 - end) * 2]))
    ++end;
  return {start, end};
}

struct Exactness {
  long plays = 0;
  long seams = 0;
  std::size_t differing = 0;
  long firstDiffering = -1;
  std::size_t start = 0;
  std::string map;
};

/**
 * Lays the decoded song (`song`, stereo) over the capture from the play that begins where its first
 * sound, at `soundInCapture`, says it does, and compares every whole play sample for sample.
 */
Exactness CompareWithSong(const std::vector<float>& capture, const std::vector<float>& song, std::size_t soundInCapture,
                          std::size_t soundInSong)
{
  Exactness result;
  const std::size_t length = song.size() / 2;
  const std::size_t frames = capture.size() / 2;
  if (length == 0 || soundInCapture < soundInSong)
    return result;
  const std::size_t start = soundInCapture - soundInSong;
  result.start = start;
  bool previousExact = false;
  for (long play = 0;; ++play) {
    const std::size_t begin = start + static_cast<std::size_t>(play) * length;
    if (begin + length > frames)
      break;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < length; ++i) {
      const float* heard = &capture[(begin + i) * 2];
      const float* decoded = &song[i * 2];
      if (std::memcmp(heard, decoded, 2 * sizeof(float)) != 0)
        ++differing;
    }
    if (differing > 0 && result.firstDiffering < 0)
      result.firstDiffering = play;
    result.differing += differing;
    const bool exact = differing == 0;
    result.plays += exact ? 1 : 0;
    result.seams += exact && previousExact ? 1 : 0;
    previousExact = exact;
    result.map += exact ? 'x' : '-';
  }
  return result;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_seam_gap CAPTURE RATE SONG\n");
    return 2;
  }
  const double rate = std::atof(argv[2]);
  QFile capture(QString::fromLocal8Bit(argv[1]));
  if (rate <= 0 || !capture.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "bench_seam_gap: cannot read %s\n", argv[1]);
    return 1;
  }
  const QByteArray bytes = capture.readAll();
  std::vector<float> rendered(static_cast<std::size_t>(bytes.size()) / sizeof(float));
  std::memcpy(rendered.data(), bytes.constData(), rendered.size() * sizeof(float));

  const std::unique_ptr<platform::Decoder> song = platform::OpenDecoder(QString::fromLocal8Bit(argv[3]));
  if (!song)
    return 1;
  std::vector<float> decoded(static_cast<std::size_t>(song->Length()) * 2 + 4096);
  std::size_t frames = 0;
  for (;;) {
    const auto read = song->Read(decoded.data() + frames * 2, (decoded.size() / 2) - frames);
    frames += read.frames;
    if (read.end || frames * 2 >= decoded.size())
      break;
  }
  decoded.resize(frames * 2);
  const auto [ownStart, ownEnd] = Edges(decoded);
  const double ownMs = static_cast<double>(ownStart + ownEnd) * 1000.0 / rate;

  const std::size_t total = rendered.size() / 2;
  const auto [lead, tail] = Edges(rendered);
  std::vector<double> gaps;
  std::size_t run = 0;
  std::size_t maxFrames = 0;
  std::size_t inserted = 0;
  const std::size_t own = ownStart + ownEnd;
  for (std::size_t i = lead; i < total - tail; ++i) {
    if (Silent(&rendered[i * 2])) {
      ++run;
      continue;
    }
    if (run >= kMinGapFrames && run > own) {
      gaps.push_back(static_cast<double>(run) * 1000.0 / rate);
      maxFrames = std::max(maxFrames, run - own);
      inserted += run - own;
    }
    run = 0;
  }
  const double played = static_cast<double>(total - lead - tail);
  const double plays = frames > 0 ? played / static_cast<double>(frames) : 0.0;
  double maxMs = 0;
  double medianMs = 0;
  if (!gaps.empty()) {
    std::sort(gaps.begin(), gaps.end());
    maxMs = std::max(0.0, gaps.back() - ownMs);
    medianMs = std::max(0.0, gaps[gaps.size() / 2] - ownMs);
  }
  const auto seams = static_cast<long>(std::floor(plays + 0.05)) - 1;
  const Exactness exact = CompareWithSong(rendered, decoded, lead, ownStart);
  std::printf("plays %.2f seams %ld gaps %zu own_ms %.3f max_ms %.3f median_ms %.3f max_frames %zu inserted_frames %zu "
              "exact_plays %ld exact_seams %ld differing_frames %zu first_differing %ld start_frame %zu "
              "play_frames %zu exact_map %s\n",
              plays, std::max(0L, seams), gaps.size(), ownMs, maxMs, medianMs, maxFrames, inserted, exact.plays,
              exact.seams, exact.differing, exact.firstDiffering, exact.start, frames,
              exact.map.empty() ? "none" : exact.map.c_str());
  return 0;
}
