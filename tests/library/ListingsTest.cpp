#include "support/World.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::Pointwise;

namespace {

/** Virtual times that are not whole seconds carry rounding; this is far below any wait. */
constexpr double kTick = 1e-6;

const QString kListing = QStringLiteral("<font color=\"#106090\">");
const QString kPrefix = QStringLiteral("<font color=\"#106090\">-\u203A ");
const QStringList kLoveLibrary{QStringLiteral("glove.MP3"), QStringLiteral("love me.mp3"),
                               QStringLiteral("Lovely.mp3")};

/** A line that tunzel posted, and the virtual time at which the room showed it. */
struct Shown {
  double at;
  QString text;
};

/** tunzel listening in a room; records the owner's lines that are not typed commands. */
class Listings : public ::testing::Test {
protected:
  void SetUp() override
  {
    w.Listen();
    w.Keep(w.client.SubscribeLines([this](const QString& speaker, const QString& text) {
      if (speaker == World::kOwner && !text.startsWith(u'.'))
        shown.push_back({w.loop.Now(), text});
    }));
  }

  QStringList Texts() const
  {
    QStringList texts;
    for (const Shown& line : shown)
      texts << line.text;
    return texts;
  }
  std::vector<double> Times() const
  {
    std::vector<double> times;
    for (const Shown& line : shown)
      times.push_back(line.at);
    return times;
  }

  World w;
  std::vector<Shown> shown;
};

struct SearchCase {
  QStringList library;
  QString line;
  QString reply;       // after the reply prefix
  QStringList matches; // List1 afterwards
};

class SearchLine : public Listings, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchLine, PostsOneCountLineAtOnceAndKeepsTheMatches)
{
  const SearchCase& c = GetParam();
  w.Library(c.library);
  w.Owner(c.line);
  EXPECT_THAT(Texts(), ElementsAre(kPrefix + c.reply));
  EXPECT_DOUBLE_EQ(w.loop.Now(), 0.0);
  EXPECT_EQ(w.form.List1.Items(), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchLine,
    ::testing::Values(
        // The extension goes in any case; the name is lowered as the search text is.
        SearchCase{
            kLoveLibrary, ".search love", "3 matches for <b>love</b>", {"glove.mp3", "love me.mp3", "lovely.mp3"}},
        SearchCase{
            kLoveLibrary, ".search Love", "3 matches for <b>Love</b>", {"glove.mp3", "love me.mp3", "lovely.mp3"}},
        SearchCase{kLoveLibrary, ".search LOVELY", "1 matches for <b>LOVELY</b>", {"lovely.mp3"}},
        SearchCase{kLoveLibrary, ".search glove", "1 matches for <b>glove</b>", {"glove.mp3"}},
        SearchCase{kLoveLibrary, ".search zzz", "error \u203A no matches for <b>zzz</b>", {}},
        // Two spaces after the word: the search text starts with a space.
        SearchCase{kLoveLibrary, ".search  me", "1 matches for <b> me</b>", {"love me.mp3"}},
        SearchCase{kLoveLibrary, ".search", "3 matches for <b></b>", {"glove.mp3", "love me.mp3", "lovely.mp3"}},
        // No lower-case "h": the text starts at the line's second character.
        SearchCase{kLoveLibrary, ".SEARCH love", "error \u203A no matches for <b>SEARCH love</b>", {}},
        SearchCase{{}, ".search love", "error \u203A no matches for <b>love</b>", {}}));

TEST_F(Listings, ScrollListsTheMatchesOneASecondAfterTheCountLine)
{
  w.Library(kLoveLibrary);
  w.Owner(".scroll love");
  EXPECT_THAT(Texts(), ElementsAre(kPrefix + "3 matches for <b>love</b>", kListing + "1. g<b>love</b>",
                                   kListing + "2. <b>love</b> me", kListing + "3. <b>love</b>ly"));
  EXPECT_THAT(Times(), Pointwise(DoubleNear(kTick), std::vector<double>{0.0, 1.0, 2.0, 3.0}));
  // The last line is followed by its wait too.
  EXPECT_DOUBLE_EQ(w.loop.Now(), 4.0);
  EXPECT_EQ(w.form.List1.Items(), (QStringList{"glove.mp3", "love me.mp3", "lovely.mp3"}));
}

struct ScrollCase {
  QStringList library;
  QString line;
  QStringList posted; // every line, prefix and all
};

class ScrollLine : public Listings, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollLine, MarksTheSearchTextBeforeTheExtensionGoes)
{
  const ScrollCase& c = GetParam();
  w.Library(c.library);
  w.Owner(c.line);
  EXPECT_EQ(Texts(), c.posted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollLine,
    ::testing::Values(
        // The search goes on after each inserted mark, so the tags are not marked again.
        ScrollCase{{"abba.mp3"}, ".scroll b", {kPrefix + "1 matches for <b>b</b>", kListing + "1. a<b>b</b><b>b</b>a"}},
        // The mark splits the extension, which then stays.
        ScrollCase{{"mp3 hits.mp3"},
                   ".scroll mp3",
                   {kPrefix + "1 matches for <b>mp3</b>", kListing + "1. <b>mp3</b> hits.<b>mp3</b>"}},
        // Typed with capitals: shown as typed in the count line, lower-cased in the listing.
        ScrollCase{kLoveLibrary,
                   ".scroll Love",
                   {kPrefix + "3 matches for <b>Love</b>", kListing + "1. g<b>love</b>", kListing + "2. <b>love</b> me",
                    kListing + "3. <b>love</b>ly"}},
        // The name is marked first and then made text: a search for "&" marks the "&" and nothing
        // of the entities, and the markup of a name is shown, never obeyed.
        ScrollCase{{"Tom & Jerry <b>live.mp3"},
                   ".scroll &",
                   {kPrefix + "1 matches for <b>&</b>", kListing + "1. tom <b>&amp;</b> jerry &lt;b&gt;live"}},
        ScrollCase{{"a<b>b.mp3"},
                   ".scroll b",
                   {kPrefix + "1 matches for <b>b</b>", kListing + "1. a&lt;<b>b</b>&gt;<b>b</b>"}},
        ScrollCase{
            {"x&lt;y.mp3"}, ".scroll lt", {kPrefix + "1 matches for <b>lt</b>", kListing + "1. x&amp;<b>lt</b>;y"}},
        // Nothing to mark: every file is listed plainly.
        ScrollCase{{"Abba.MP3", "b.mp3"},
                   ".scroll",
                   {kPrefix + "2 matches for <b></b>", kListing + "1. abba", kListing + "2. b"}},
        ScrollCase{kLoveLibrary, ".scroll zzz", {kPrefix + "error \u203A no matches for <b>zzz</b>"}}));

TEST_F(Listings, ScrollWithNoMatchDoesNotWait)
{
  w.Library(kLoveLibrary);
  w.Owner(".scroll zzz");
  EXPECT_THAT(Times(), Pointwise(DoubleNear(kTick), std::vector<double>{0.0}));
  EXPECT_DOUBLE_EQ(w.loop.Now(), 0.0);
}

TEST_F(Listings, ACommandDuringTheListingChangesTheNamesStillToCome)
{
  w.Library({"love1.mp3", "love2.mp3", "other1.mp3", "other2.mp3"});
  w.OwnerAt(1.5, ".search other");
  w.Owner(".scroll love");
  EXPECT_THAT(Texts(), ElementsAre(kPrefix + "2 matches for <b>love</b>", kListing + "1. <b>love</b>1",
                                   kPrefix + "2 matches for <b>other</b>", kListing + "2. other2"));
  EXPECT_THAT(Times(), Pointwise(DoubleNear(kTick), std::vector<double>{0.0, 1.0, 1.5, 2.0}));
}

TEST_F(Listings, AListShortenedDuringTheListingEndsIt)
{
  w.Library(kLoveLibrary);
  w.OwnerAt(1.5, ".search glove");
  w.Owner(".scroll love");
  EXPECT_THAT(Texts(), ElementsAre(kPrefix + "3 matches for <b>love</b>", kListing + "1. g<b>love</b>",
                                   kPrefix + "1 matches for <b>glove</b>"));
  w.Settle();
  EXPECT_EQ(Texts().size(), 3);
}

TEST_F(Listings, ASecondScrollRunsWholeInsideTheFirst)
{
  w.Library({"abc.mp3", "abd.mp3"});
  w.OwnerAt(1.2, ".scroll abd");
  w.Owner(".scroll ab");
  EXPECT_THAT(Texts(), ElementsAre(kPrefix + "2 matches for <b>ab</b>", kListing + "1. <b>ab</b>c",
                                   kPrefix + "1 matches for <b>abd</b>", kListing + "1. <b>abd</b>"));
  // The first listing then finds a single match left and ends.
  EXPECT_THAT(Times(), Pointwise(DoubleNear(kTick), std::vector<double>{0.0, 1.0, 1.2, 2.0}));
  EXPECT_NEAR(w.loop.Now(), 3.0, kTick);
}

} // namespace
