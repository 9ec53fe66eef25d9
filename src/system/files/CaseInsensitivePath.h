#pragma once

#include <QString>

namespace platform {

/**
 * The system names files in lower case, as a case-blind file system would accept them. On a
 * case-sensitive one, a path whose file name does not exist as given is resolved against its
 * directory: the first entry, in directory-list order, whose lower-cased name equals the given name
 * lower-cased. Returns the path unchanged when it exists or nothing matches.
 */
QString ResolveCaseInsensitive(const QString& path);

} // namespace platform
