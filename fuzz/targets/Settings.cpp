// The settings file read from any bytes: reading never fails, and a value saved afterwards, when
// the save reports success, reads back exactly as it was saved, also in a file that began as junk.

#include "../FuzzInput.h"
#include "../FuzzTarget.h"
#include "../FuzzText.h"

#include "commands/library/Directory.h"
#include "system/settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

const QString& SettingsFile()
{
  static const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tunzel-fuzz-settings-XXXXXX"));
  static const QString path = folder.path() + QStringLiteral("/tunzel/tunzel.ini");
  return path;
}

} // namespace

TUNZEL_FUZZ_TARGET(settings)(const std::uint8_t* data, std::size_t size)
{
  fuzz::Input in(data, size);
  const QString value = in.Text(512);
  const QByteArray contents = in.Rest();
  QDir().mkpath(QFileInfo(SettingsFile()).absolutePath());
  QFile file(SettingsFile());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size())
    std::abort(); // the scratch folder itself failed, which is no finding
  file.close();

  platform::Settings settings(SettingsFile());
  // Whatever the file holds, reading gives some text and the program goes on.
  static_cast<void>(settings.GetSetting(kSettingsApp, kDirectorySection, kDirectoryKey));
  static_cast<void>(settings.Option(QStringLiteral("homepage")));
  static_cast<void>(settings.Option(QStringLiteral("codepage"), QStringLiteral("1252")).toInt());

  if (settings.SaveSetting(kSettingsApp, kDirectorySection, kDirectoryKey, value)) {
    const QString read = settings.GetSetting(kSettingsApp, kDirectorySection, kDirectoryKey);
    FUZZ_CHECK(read == value, fuzz::Shown(value) + " read back as " + fuzz::Shown(read));
  }
  return 0;
}
