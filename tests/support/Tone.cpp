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
