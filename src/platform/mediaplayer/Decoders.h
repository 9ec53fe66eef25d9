#pragma once

#include "platform/mediaplayer/Decoder.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

/**
 * Opens the song at `path` exactly as named with the decoder of its extension (in any case), or with the
 * first decoder listed when no decoder claims its extension. Returns nullptr, after one line on
 * standard error naming what failed, when the file cannot be opened or holds no sound it can decode.
 */
std::unique_ptr<Decoder> OpenDecoder(const QString& path);

/** The extensions of the files that the decoders read, lower-case with their dot (".mp3"), in list order. */
QStringList PlayableExtensions();

} // namespace platform
