#pragma once

#include <QString>

/**
 * The key by which file names are listed, compared as plain UTF-16: alphabetical without regard to
 * case, with a dot ahead of every other character, so that "abba.mp3" comes before "abba live.mp3",
 * and that before "Abba-mix.mp3". Names that differ only in case have the same key.
 */
QString NameOrderKey(const QString& name);
