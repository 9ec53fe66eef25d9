#include "commands/library/Directory.h"

#include "form/Form1.h"
#include "form/Replies.h"
#include "system/settings/Settings.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace {

const QString kDirectoryReply = QStringLiteral("mp3 directory") + ReplySeparator;
const QString kInvalidDirectory = QStringLiteral("invalid directory");
const QString kCurdirReply = QStringLiteral("dir") + ReplySeparator;
const QString kCountReply = QStringLiteral("total mp3s") + ReplySeparator;
const QString kRefreshReply = QStringLiteral("mp3 file list refreshed");

} // namespace

bool HoldsOrdinaryFile(const QString& directory)
{
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(QFile::encodeName(directory).constData()), &::closedir);
  if (!listing)
    return false;
  const int dirFd = ::dirfd(listing.get());
  while (const dirent* entry = ::readdir(listing.get())) {
    if (entry->d_name[0] == '.')
      continue; // hidden, or the directory itself and its parent
    struct stat st {};
    if (::fstatat(dirFd, entry->d_name, &st, 0) == 0 && !S_ISDIR(st.st_mode))
      return true;
  }
  return false;
}

namespace commands {

void Dir(Form1& form, const QString& argument)
{
  QString candidate = argument;
  // "~/" at the start stands for the home folder, as in a shell; nothing else is expanded.
  if (candidate.startsWith(QStringLiteral("~/")))
    candidate = QDir::homePath() + candidate.mid(1);
  if (!candidate.endsWith(u'/'))
    candidate += u'/';
  form.txtdir = candidate;
  if (!HoldsOrdinaryFile(candidate)) {
    ErrorReply(kInvalidDirectory);
    return;
  }
  // Remembered at once, so that a run that ends before the reading does keeps it; the list and the
  // reply follow in one step once the new list is in place, as if the reading had taken no time.
  // A store that cannot be written keeps its old value, and the reply shows what it really holds.
  form.settings.SaveSetting(kSettingsApp, kDirectorySection, kDirectoryKey, candidate);
  form.txtdir = form.settings.GetSetting(kSettingsApp, kDirectorySection, kDirectoryKey);
  form.File1.Load(candidate, [saved = form.txtdir] { Reply(kDirectoryReply + saved.toLower()); });
}

void Curdir(Form1& form, const QString&)
{
  // After a .dir whose folder is still being read: its reply comes first.
  form.File1.AwaitRead();
  Reply(kCurdirReply + form.settings.GetSetting(kSettingsApp, kDirectorySection, kDirectoryKey));
}

void Count(Form1& form, const QString&) { Reply(kCountReply + QString::number(form.File1.ListCount())); }

void Refresh(Form1& form, const QString&)
{
  Reply(kRefreshReply);
  form.File1.Reload();
}

} // namespace commands
