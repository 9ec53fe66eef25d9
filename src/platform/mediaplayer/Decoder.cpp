/*
 * Builds the one report that decoding troubles share and passes it to ReportOnce.
 */
#include "platform/mediaplayer/Decoder.h"

#include "system/diagnostics/ReportOnce.h"

namespace platform {

void ReportSongFailure(const std::string& call, const std::string& why, const QString& path, std::string_view then)
{
  // "seek" on a.mp3 is named "seek(a.mp3)".
  ReportOnce("player", call + "(" + path.toStdString() + ")", why, then);
}

} // namespace platform
