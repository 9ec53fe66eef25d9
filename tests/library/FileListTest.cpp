#include "commands/songs/SongLookup.h"
#include "form/Form1.h"
#include "support/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The order of File1 is the order of the list box: the lookups, the numbered listing and the panel
// all show the files in it.
TEST(FileList, ListsWithoutRegardToCaseTheDotFirstAndTheSameAtEveryReading)
{
  const QStringList onDisk{"Abba-mix.mp3", "abba live.mp3", "abba.mp3", "ABBA.mp3", "Zed.mp3", "b.MP3", "abba1.mp3"};
  const QStringList listed{"ABBA.mp3", "abba.mp3", "abba live.mp3", "Abba-mix.mp3", "abba1.mp3", "b.MP3", "Zed.mp3"};
  World w;
  w.Library(onDisk);
  EXPECT_EQ(w.form.File1.Entries(), listed);

  // Made in the other order, the disk may hand the names over otherwise: the list stays the same.
  QStringList reversed = onDisk;
  std::reverse(reversed.begin(), reversed.end());
  World other;
  other.Library(reversed);
  EXPECT_EQ(other.form.File1.Entries(), listed);
  other.form.File1.Refresh();
  EXPECT_EQ(other.form.File1.Entries(), listed);
}

// Which files are songs is the player's to say: the list holds the files of the extensions it is
// given, in any case, and no other; the lookups cut every one of them off the names.
TEST(FileList, ListsTheFilesOfTheExtensionsItIsGivenAndTheLookupsCutThemOff)
{
  World w;
  const QString dir = w.Library(
      {"a.mp3", "b.MP3", "c.flac", "d.FLAC", "e.ogg", "f.mp3.ogg", "flac", "g.flac.mp3", "h.flac.txt", "i.mp3x.flac"});
  struct Listed {
    QString file;
    QString shown; // as the replies name it
  };
  const struct {
    QStringList extensions;
    std::vector<Listed> listed;
  } cases[] = {
      {{".mp3"}, {{"a.mp3", "a"}, {"b.MP3", "b"}, {"g.flac.mp3", "g.flac"}}},
      {{".mp3", ".flac"},
       {{"a.mp3", "a"}, {"b.MP3", "b"}, {"c.flac", "c"}, {"d.FLAC", "d"}, {"g.flac.mp3", "g"}, {"i.mp3x.flac", "ix"}}},
      {{".ogg"}, {{"e.ogg", "e"}, {"f.mp3.ogg", "f.mp3"}}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extensions.join(u' ').toStdString());
    Form1 form(w.loop, w.settings, w.player, w.chat1, w.chat2, w.chat3, c.extensions);
    form.File1.SetPath(dir);
    QStringList files;
    for (const Listed& listed : c.listed)
      files.append(listed.file);
    EXPECT_EQ(form.File1.Entries(), files);
    // Each found by its name as shown, whether it held one extension or more, and not by its
    // extension, which the lookups do not see.
    for (const Listed& listed : c.listed) {
      SCOPED_TRACE(listed.file.toStdString());
      EXPECT_EQ(DisplayName(c.extensions, listed.file), listed.shown);
      FindSongs(form, listed.shown);
      QStringList found;
      for (int i = 0; i < form.List1.ListCount(); ++i)
        found.append(form.List1.List(i));
      EXPECT_TRUE(found.contains(listed.file.toLower())) << found.join(u' ').toStdString();
      EXPECT_EQ(FindSongs(form, listed.shown + QStringLiteral(".")), 0);
    }
  }
}

} // namespace
