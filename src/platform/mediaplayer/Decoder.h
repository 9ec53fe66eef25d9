#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

/**
 * One song file opened for decoding, in whatever format its decoder reads. It yields interleaved
 * stereo 32-bit float frames at the file's own rate, gapless (no encoder's delay or padding); a mono
 * file comes out on both channels. Opening reads only the start of the file; Length() is then the
 * decoder's estimate, and MeasureLength gives the exact count, on another thread while the song plays.
 * Seeking is exact to the frame.
 *
 * The decoders there are, each with the extensions of the files it reads, are listed in Decoders.cpp.
 *
 * Not thread-safe, but for MeasureLength: the owner makes sure Read, Seek and LastError never run at
 * the same time.
 */
class Decoder {
public:
  static constexpr int kChannels = 2;

  struct ReadResult {
    std::size_t frames = 0;      ///< frames written to the buffer
    bool end = false;            ///< nothing more will come: the end of the file, or an error
    const char* error = nullptr; ///< why decoding failed (a text that lives as long as the program), or nullptr
  };

  Decoder() = default;
  virtual ~Decoder() = default;
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  /** The opened file. */
  virtual const QString& Path() const = 0;
  /** Frames per second. */
  virtual long Rate() const = 0;
  /** Frames from the start to the end of the file, as estimated at the opening; 0 when unknown. */
  virtual std::int64_t Length() const = 0;

  /**
   * Decodes up to `frames` frames into `out` (room for frames * kChannels floats), reading the file
   * as it goes. Allocates nothing once the first frame is decoded.
   */
  virtual ReadResult Read(float* out, std::size_t frames) noexcept = 0;

  /** Moves decoding to frame `frame` of [0, Length()]; returns the frame reached, nothing on failure. */
  virtual std::optional<std::int64_t> Seek(std::int64_t frame) noexcept = 0;

  /** Why the last Read or Seek of this file failed. */
  virtual std::string LastError() const = 0;

  /**
   * Scans the whole file and gives its exact length in frames, as Read yields them; nothing when the
   * scan failed or `cancel` was set meanwhile, which ends the scan within one read. May run on
   * another thread while Read and Seek run on theirs (it reads the file on its own, without moving
   * anything of theirs); the decoder must outlive it.
   */
  virtual std::optional<std::int64_t> MeasureLength(const std::atomic<bool>& cancel) const = 0;
};

/**
 * Says once on standard error that `call` failed for the song at `path`, why, and what the player
 * does instead (`then`, left out when empty): "tunzel: player: CALL(PATH) (WHY); THEN", the one form
 * of a decoding trouble, whichever decoder or thread meets it.
 */
void ReportSongFailure(const std::string& call, const std::string& why, const QString& path,
                       std::string_view then = {});

} // namespace platform
