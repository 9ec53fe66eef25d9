#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace platform {

/**
 * File names as the disk holds them: bytes, mostly UTF-8, but not always (names copied from old
 * Windows collections are often Latin-1). A name read from the disk becomes text that keeps every
 * byte: what is UTF-8 is decoded, and each byte that is not stands for itself as the lone
 * surrogate U+DC00 + byte, which no UTF-8 decodes to. NativeFileName gives the same bytes back, so
 * a name read from a listing opens the very file listed.
 */
QString FileNameFromNative(QByteArrayView bytes);

/** The bytes of a path or name for the file system's calls: the inverse of FileNameFromNative. */
QByteArray NativeFileName(const QString& name);

/** A name as a person is shown it: each byte that did not decode is U+FFFD; the rest as it is. */
QString ShownFileName(const QString& name);

} // namespace platform
