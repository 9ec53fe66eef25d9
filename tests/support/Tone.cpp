/*
 * Makes MP3s for the tests with sox and lame, and tags them by writing the ID3v2.4 bytes itself.
 * Text frames and the tag header both take their sizes from Syncsafe. AddTags reads the audio
 * before it writes, since the tag goes over the file's start.
 */
#include "support/Tone.h"
#include "support/RunProgram.h"

#include <QFile>

#include <gtest/gtest.h>

#include <string>

void MakeTone(const QString& path, int seconds, int rate, int hz)
{
  const std::string wav = (path + QStringLiteral(".wav")).toStdString();
  ASSERT_TRUE(RunProgram({"sox", "-q", "-n", "-r", std::to_string(rate), "-c", "2", wav, "synth",
                          std::to_string(seconds), "sine", std::to_string(hz), "vol", "0.5"}));
  ASSERT_TRUE(RunProgram({"lame", "--quiet", "-b", "128", wav, path.toStdString()}));
  QFile::remove(QString::fromStdString(wav));
}

void MakeTwoTones(const QString& folder)
{
  // An ASSERT that fails in MakeTone returns only from MakeTone; the macro ends this function too.
  ASSERT_NO_FATAL_FAILURE(MakeTone(folder + QStringLiteral("/tone440.mp3"), 60, 44100, 440));
  ASSERT_NO_FATAL_FAILURE(MakeTone(folder + QStringLiteral("/tone1000 48k.mp3"), 30, 48000, 1000));
}

QByteArray Syncsafe(qsizetype size)
{
  QByteArray bytes(4, '\0');
  // Fills from the last byte, seven bits at a time: 200 becomes 0, 0, 1, 72.
  for (int i = 3; i >= 0; --i) {
    bytes[i] = static_cast<char>(size & 0x7F);
    size >>= 7;
  }
  return bytes;
}

namespace {

QByteArray TextFrame(const QByteArray& id, const QString& text)
{
  const QByteArray body = '\x03' + text.toUtf8(); // UTF-8
  return id + Syncsafe(body.size()) + QByteArray(2, '\0') + body;
}

} // namespace

void AddTags(const QString& path, const QString& artist, const QString& title)
{
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  const QByteArray audio = file.readAll();
  // The 64 zero bytes are padding and count in the tag's size; the ten header bytes do not.
  const QByteArray frames = TextFrame("TPE1", artist) + TextFrame("TIT2", title) + QByteArray(64, '\0');
  file.seek(0);
  file.write(QByteArray("ID3\x04\x00\x00", 6) + Syncsafe(frames.size()) + frames + audio);
}
