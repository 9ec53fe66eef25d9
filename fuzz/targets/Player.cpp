// The real player's Open on a file of any bytes named .mp3, on SDL's dummy audio driver, and the
// decoder it opens, read and moved by hand: whatever the bytes, Open either fails and leaves the
// player stopped, or plays a song of a length that seeking and reading keep to.

#include "../FuzzInput.h"
#include "../FuzzTarget.h"

#include "platform/mediaplayer/Decoders.h"
#include "platform/mediaplayer/Mpg123Player.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

const QString& SongFile()
{
  static const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tunzel-fuzz-player-XXXXXX"));
  static const QString path = folder.path() + QStringLiteral("/random.mp3");
  return path;
}

platform::Mpg123Player& Player()
{
  // One player for the whole run, as in the program: opening the audio device is slow.
  static platform::Mpg123Player* player = [] {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return new platform::Mpg123Player;
  }();
  return *player;
}

void CheckDecoder(fuzz::Input& in)
{
  std::unique_ptr<platform::Decoder> decoder = platform::OpenDecoder(SongFile());
  if (!decoder)
    return;
  FUZZ_CHECK(decoder->Rate() > 0 && decoder->Length() >= 0, std::to_string(decoder->Rate()));
  std::vector<float> buffer(4096 * platform::Decoder::kChannels);
  for (int step = 0; step < 16 && !in.Empty(); ++step) {
    if (in.Flag()) {
      const std::int64_t frame = decoder->Length() == 0 ? 0 : in.Word32() % (decoder->Length() + 1);
      // On a damaged file mpg123 may land past the length its scan measured; the player holds the
      // position it reports within the song, so only a negative frame would be wrong here.
      if (const std::optional<std::int64_t> reached = decoder->Seek(frame))
        FUZZ_CHECK(*reached >= 0, std::to_string(*reached));
    } else {
      const std::size_t frames = 1 + in.Below(4096);
      const platform::Decoder::ReadResult read = decoder->Read(buffer.data(), frames);
      FUZZ_CHECK(read.frames <= frames, std::to_string(read.frames));
    }
  }
}

} // namespace

TUNZEL_FUZZ_TARGET(player)(const std::uint8_t* data, std::size_t size)
{
  fuzz::Input in(data, size);
  const std::size_t split = in.Below(4096);
  const QByteArray song = in.Bytes(split < 2048 ? 65535 : 4096);
  QFile file(SongFile());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(song) != song.size())
    std::abort(); // the scratch folder itself failed, which is no finding
  file.close();

  platform::Mpg123Player& player = Player();
  const bool opened = player.Open(SongFile());
  if (!opened) {
    FUZZ_CHECK(player.PlayState() == MediaPlayer::kStopped, "a failed Open left the player going");
    FUZZ_CHECK(player.Duration() == 0.0, "a failed Open left a length");
  } else {
    const double length = player.Duration();
    FUZZ_CHECK(std::isfinite(length) && length >= 0.0, std::to_string(length));
    player.SetCurrentPosition(static_cast<double>(in.Word32() % 1000) / 10.0);
    const double at = player.CurrentPosition();
    // The length may change meanwhile (the estimate replaced by the measured length); the position
    // is within the length of the moment it was read, so within one of the two read around it.
    const double longest = std::max(length, player.Duration());
    FUZZ_CHECK(at >= 0.0 && at <= longest, std::to_string(at) + " of " + std::to_string(longest));
    player.Pause();
    player.Play();
    player.Stop();
    player.Play();
  }
  CheckDecoder(in);
  player.Stop();
  return 0;
}
