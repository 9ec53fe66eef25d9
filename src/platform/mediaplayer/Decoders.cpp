#include "platform/mediaplayer/Decoders.h"

#include "platform/mediaplayer/Mpg123Decoder.h"

namespace platform {

namespace {

struct DecoderKind {
  const char* extension; ///< lower-case, with its dot
  std::unique_ptr<Decoder> (*open)(const QString& path);
};

/** Every decoder there is, one line each; the first also takes a file of an extension no other claims. */
constexpr DecoderKind kDecoders[] = {
    {".mp3", &Mpg123Decoder::Open},
};

} // namespace

std::unique_ptr<Decoder> OpenDecoder(const QString& path)
{
  for (const DecoderKind& kind : kDecoders) {
    if (path.endsWith(QLatin1String(kind.extension), Qt::CaseInsensitive))
      return kind.open(path);
  }
  return kDecoders[0].open(path);
}

QStringList PlayableExtensions()
{
  QStringList extensions;
  for (const DecoderKind& kind : kDecoders)
    extensions.append(QString::fromLatin1(kind.extension));
  return extensions;
}

} // namespace platform
