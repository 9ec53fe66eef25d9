#include "platform/mediaplayer/Decoder.h"

#include "system/diagnostics/ReportOnce.h"

namespace platform {

void ReportSongFailure(const std::string& what, const std::string& why, const QString& path)
{
  ReportOnce(what + ": " + why + " (" + path.toStdString() + ")");
}

} // namespace platform
