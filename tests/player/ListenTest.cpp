/*
 * Checks what .listen answers: the stream's address, an error when there is none, or the reason
 * the stream is off the air. Each test sets the form's listenUrl and streamTrouble directly, sends
 * lines as the owner or a guest, and compares the collected replies.
 */
#include "support/World.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

TEST(Listen, GivesTheListenersAddressOrSaysThereIsNoStream)
{
  struct Case {
    const char* listenUrl; // empty: tunzel streams nowhere
    const char* line;
    const char* reply; // null: the line runs nothing
  };
  const Case cases[] = {
      {"", ".listen", "error \u203A no stream"},
      {"http://127.0.0.1:8000/tunzel.mp3", ".listen", "listen \u203A http://127.0.0.1:8000/tunzel.mp3"},
      {"https://radio.example.org/live", ".LISTEN", "listen \u203A https://radio.example.org/live"},
      // A whole-line command: anything more, or a blank, and it is not the command.
      {"http://127.0.0.1:8000/tunzel.mp3", ".listen now", nullptr},
      {"http://127.0.0.1:8000/tunzel.mp3", ".listen ", nullptr},
      {"", " .listen", nullptr},
  };
  for (const Case& c : cases) {
    // A new World for each case keeps the replies of one line out of the next.
    World w;
    w.Listen();
    w.form.listenUrl = QString::fromUtf8(c.listenUrl);
    w.Owner(QString::fromUtf8(c.line));
    if (c.reply)
      EXPECT_THAT(w.Replies(), ElementsAre(QString::fromUtf8(c.reply))) << c.line;
    else
      EXPECT_TRUE(w.Replies().isEmpty()) << c.line;
  }
}

TEST(Listen, WhileTheServerRefusesTheStreamSaysItIsNotOnTheAirAndWhy)
{
  World w;
  w.Listen();
  w.form.listenUrl = QStringLiteral("http://127.0.0.1:8000/tunzel.mp3");
  // Trouble takes precedence over the address, which stays set throughout; clearing the text is
  // enough to get the address back.
  w.form.streamTrouble = QStringLiteral("the server refused the source login: wrong password, or the mount is taken");
  w.Owner(QStringLiteral(".listen"));
  // Back on the air: the address again.
  w.form.streamTrouble.clear();
  w.Owner(QStringLiteral(".listen"));
  EXPECT_THAT(w.Replies(), ElementsAre(u"error \u203A the stream is not on the air: the server refused the source "
                                       u"login: wrong password, or the mount is taken",
                                       u"listen \u203A http://127.0.0.1:8000/tunzel.mp3"));
}

TEST(Listen, AnotherMembersListenIsIgnored)
{
  World w;
  w.Listen();
  // With an address set the owner would get an answer, so the silence comes from who is asking.
  w.form.listenUrl = QStringLiteral("http://127.0.0.1:8000/tunzel.mp3");
  w.Member(QStringLiteral("Guest"), QStringLiteral(".listen"));
  EXPECT_TRUE(w.Replies().isEmpty());
}

} // namespace
