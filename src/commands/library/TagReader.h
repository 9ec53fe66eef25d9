#pragma once

// The ID3 version 1 tag of one file: the last 128 bytes, beginning with "TAG". SetTagFile chooses
// the file; each field reader opens it, reads the tag and closes it again within its own call.

#include <QString>

/** Chooses the file that the field readers read from now on (a full path). */
void SetTagFile(const QString& path);

/**
 * Each returns its field of the chosen file's tag with the spaces at both ends removed (zero bytes
 * stay); "n/a" when nothing is left, "[none]" when the file has no tag or cannot be read.
 */
QString TagTitle();
QString TagAlbum();
QString TagYear();
QString TagComment();
