#include "support/World.h"

#include <gtest/gtest.h>

#include <algorithm>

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

} // namespace
