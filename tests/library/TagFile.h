#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

/** The fields of an ID3 version 1 tag, as raw bytes; each is cut to its width, the rest spaces. */
struct TagFields {
  QByteArray title = {};
  QByteArray artist = {};
  QByteArray album = {};
  QByteArray year = {};
  QByteArray comment = {};
  char genre = 17;
};

/** The 128 bytes of the tag: "TAG" and the fields at their offsets. */
inline QByteArray TagBlock(const TagFields& fields)
{
  QByteArray block(128, ' ');
  const auto put = [&block](qsizetype at, qsizetype width, const QByteArray& value) {
    const QByteArray cut = value.left(width);
    block.replace(at, cut.size(), cut);
  };
  put(0, 3, "TAG");
  put(3, 30, fields.title);
  put(33, 30, fields.artist);
  put(63, 30, fields.album);
  put(93, 4, fields.year);
  put(97, 30, fields.comment);
  block[127] = fields.genre;
  return block;
}

/** Some bytes standing for the audio in front of the tag. */
inline QByteArray Audio() { return QByteArray(1000, '\xFF'); }

inline void WriteFile(const QString& path, const QByteArray& bytes)
{
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}
