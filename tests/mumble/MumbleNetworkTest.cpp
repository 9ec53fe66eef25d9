// tunzel's chat client on a real mumble-server, with another user (a Python client of the tests' own)
// in the channel: what it receives of tunzel, and what tunzel makes of the server's doings.

#include "MumbleListener.h"
#include "MumbleServer.h"
#include "MumbleWorld.h"
#include "support/QtApplication.h"

#include "platform/mumble/MumbleIdentity.h"
#include "support/TestDaemon.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace {

const QString kSuper = QStringLiteral("SuperUser");
// What a reply of tunzel's starts with on the wire. The tests compare whole messages, so markup
// and arrow have to match exactly.
const QString kReplyStart = QStringLiteral("<font color=\"#106090\">-\u203A ");

// Gives each test a server, an identity folder and an event loop of its own. Network does the
// usual preparation; a test that needs a missing channel, a password or a taken name goes through
// the steps itself, because Network fails unless tunzel gets into the room.
class MumbleNetwork : public ::testing::Test {
protected:
  static void SetUpTestSuite() { EnsureCoreApplication(); }

  /** The server, the SuperUser in Music/Lounge, and tunzel there too, its commands obeyed. */
  bool Network(const std::function<void(mumble::MumbleSettings&)>& adjust = {})
  {
    if (!server.Start()) {
      ADD_FAILURE() << server.error.toStdString();
      return false;
    }
    // The room is made before tunzel starts, so that it finds the channel at its first sign-on.
    // Listener assigns the pointer before it can fail, which is why the error can be read from it
    // below.
    if (!Listener() || !listener->Make(MumbleWorld::kRoom) || !listener->Join(MumbleWorld::kRoom)) {
      ADD_FAILURE() << listener->error.toStdString();
      return false;
    }
    mumble::MumbleSettings settings = MumbleWorld::Settings(server.port, identity.path());
    // Runs after the server's start, so the adjustment may use what only exists then, such as the
    // server's CA file, and before the settings reach the client.
    if (adjust)
      adjust(settings);
    tunzel = std::make_unique<MumbleWorld>(loop, settings);
    tunzel->Start();
    if (!tunzel->InRoom()) {
      ADD_FAILURE() << "tunzel never got into the channel; reports: " << tunzel->reports.join(u'|').toStdString()
                    << "\nserver:\n"
                    << server.Log().toStdString();
      return false;
    }
    tunzel->form.Chat1.StartScan();
    return true;
  }

  bool Listener()
  {
    listener = std::make_unique<MumbleListener>(loop, server.port, kSuper, MumbleServer::kSuperUserPassword);
    return listener->Synced();
  }

  /** Waits until the listener sees tunzel in the channel `path`'s last part. */
  bool OwnerIn(const QString& channel)
  {
    // Both ids are -1 while neither the user nor the channel has been seen, and would then compare
    // equal; the second condition keeps that from passing as being in the channel.
    return WaitFor(loop, [&] {
      return listener->ChannelOf(MumbleWorld::kOwner) == listener->ChannelNamed(channel) &&
             listener->ChannelNamed(channel) >= 0;
    });
  }

  // Declared first and so destroyed last: the server, the listener and tunzel all hold on to the
  // loop. For the same reason tunzel goes first, while server and loop are still there.
  platform::QtEventLoop loop;
  QTemporaryDir identity;
  MumbleServer server{loop};
  std::unique_ptr<MumbleListener> listener;
  std::unique_ptr<MumbleWorld> tunzel;
};

TEST_F(MumbleNetwork, RepliesArriveAsHtmlTheMembersAreShownAndAnotherUsersCommandIsNotObeyed)
{
  ASSERT_TRUE(Network());
  EXPECT_TRUE(WaitFor(loop, [&] { return tunzel->client.Members().contains(kSuper); }))
      << tunzel->client.Members().join(u',').toStdString();
  EXPECT_TRUE(tunzel->client.Members().contains(MumbleWorld::kOwner));

  tunzel->Owner(QStringLiteral(".vol 50"));
  // Two texts are due: the command as it was typed, which the room sees as well, and then the
  // reply to it.
  ASSERT_TRUE(listener->WaitForTexts(MumbleWorld::kOwner, 2)) << listener->Errors().toStdString();
  EXPECT_EQ(listener->TextsFrom(MumbleWorld::kOwner),
            (QStringList{QStringLiteral(".vol 50"), kReplyStart + QStringLiteral("volume set to \u203A 50%")}));
  EXPECT_EQ(tunzel->player.Volume(), -1250);

  // Another user's command is a line of the room, under the user's name, and nothing more.
  tunzel->player.SetVolume(-100);
  // With the tags taken out this reads exactly like a command, so it is the speaker and not the
  // text that must keep it from being obeyed.
  listener->Say(QStringLiteral("<b>.vol</b> 10"));
  // Seeing the line in the room proves that the message has arrived; only then does it mean
  // something that the volume stays at -100 and no third text follows.
  ASSERT_TRUE(WaitFor(loop, [&] {
    for (const auto& line : tunzel->lines)
      if (line.speaker == kSuper && line.text == u".vol 10")
        return true;
    return false;
  }));
  loop.WaitUntil(loop.Now() + 2.0); // time for a reply that must not come
  EXPECT_EQ(tunzel->player.Volume(), -100);
  EXPECT_EQ(listener->TextsFrom(MumbleWorld::kOwner).size(), 2);
}

TEST_F(MumbleNetwork, ManyLinesAtOnceArriveWholeAndInOrderAtTheServersPace)
{
  ASSERT_TRUE(Network());
  QStringList said;
  // Far more lines than may go out in one burst, so most have to be held back. The longer limit of
  // 90 seconds below allows for that pace.
  for (int i = 1; i <= 16; ++i) {
    said << QStringLiteral("line %1 of the listing").arg(i);
    tunzel->Owner(said.last());
  }
  ASSERT_TRUE(listener->WaitForTexts(MumbleWorld::kOwner, 16, 90)) << listener->TextsFrom(MumbleWorld::kOwner).size();
  EXPECT_EQ(listener->TextsFrom(MumbleWorld::kOwner), said);

  // A .scroll: the line typed, the count, and every match, each once and in order.
  QStringList files;
  for (int i = 1; i <= 8; ++i)
    files << QStringLiteral("song %1.mp3").arg(i);
  tunzel->Library(files);
  tunzel->Owner(QStringLiteral(".scroll song"));
  ASSERT_TRUE(listener->WaitForTexts(MumbleWorld::kOwner, 16 + 2 + 8, 90));
  // Drops the 16 lines of the first part. What remains is the command at 0, the count at 1 and the
  // matches from 2 on, so song 1 is looked for at index 2 and song 8 at index 9.
  const QStringList scroll = listener->TextsFrom(MumbleWorld::kOwner).mid(16);
  EXPECT_EQ(scroll.value(0), QStringLiteral(".scroll song"));
  for (int i = 1; i <= 8; ++i)
    EXPECT_EQ(scroll.value(i + 1), QStringLiteral("<font color=\"#106090\">%1. <b>song</b> %1").arg(i));
}

TEST_F(MumbleNetwork, AKickIsToldOutsideTheRoomAndTunzelComesBackWithTheLinesTypedMeanwhile)
{
  ASSERT_TRUE(Network());
  // The listener stays in the Lounge throughout, so it hears what tunzel says there after coming
  // back.
  listener->Kick(MumbleWorld::kOwner, QStringLiteral("enough music"));
  ASSERT_TRUE(WaitFor(loop, [&] { return tunzel->Reported(QStringLiteral("kicked")); }));
  EXPECT_TRUE(tunzel->Reported(QStringLiteral("kicked from the server by SuperUser: enough music")))
      << tunzel->reports.join(u'|').toStdString();
  EXPECT_TRUE(tunzel->statuses.contains(QStringLiteral("kicked from the server by SuperUser: enough music")));
  // Typed once the kick has been reported; the line must be kept and delivered after the return.
  tunzel->Owner(QStringLiteral("typed while out"));
  ASSERT_TRUE(OwnerIn(QStringLiteral("Lounge")));
  ASSERT_TRUE(listener->WaitForTexts(MumbleWorld::kOwner, 1));
  // Comparing the whole list shows that the line came once and that no notice about the kick was
  // said to the room.
  EXPECT_EQ(listener->TextsFrom(MumbleWorld::kOwner), QStringList{QStringLiteral("typed while out")});
  EXPECT_TRUE(WaitFor(loop, [&] { return tunzel->client.Status().isEmpty(); })) << "the status is cleared once back";
  for (const auto& line : tunzel->lines)
    EXPECT_FALSE(line.text.contains(QStringLiteral("kicked"))) << "never in the room: " << line.text.toStdString();
}

TEST_F(MumbleNetwork, BeingMovedToAnotherChannelIsToldAndTunzelGoesBack)
{
  ASSERT_TRUE(Network());
  // Music is the parent of the Lounge, so tunzel stays connected and merely stands in the wrong
  // channel.
  listener->Move(MumbleWorld::kOwner, QStringLiteral("Music"));
  ASSERT_TRUE(WaitFor(loop, [&] {
    return tunzel->Reported(QStringLiteral("moved to the channel Music by SuperUser"));
  })) << tunzel->reports.join(u'|').toStdString();
  ASSERT_TRUE(OwnerIn(QStringLiteral("Lounge")));
  tunzel->Owner(QStringLiteral("back again"));
  // The listener never left the Lounge, so hearing the line confirms that tunzel speaks there
  // again and not in Music.
  ASSERT_TRUE(listener->WaitForTexts(MumbleWorld::kOwner, 1));
}

TEST_F(MumbleNetwork, AMissingChannelIsToldAndEnteredOnceItIsMade)
{
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  ASSERT_TRUE(Listener());
  // Only the parent is made. Network cannot be used here, as it would make the Lounge too.
  ASSERT_TRUE(listener->Make(QStringLiteral("Music")));
  tunzel = std::make_unique<MumbleWorld>(loop, MumbleWorld::Settings(server.port, identity.path()));
  tunzel->Start();
  ASSERT_TRUE(WaitFor(loop, [&] { return tunzel->Reported(QStringLiteral("the server has no channel Music/Lounge")); }))
      << tunzel->reports.join(u'|').toStdString();
  ASSERT_TRUE(listener->Make(MumbleWorld::kRoom));
  // Nothing is restarted or typed in between: tunzel has to notice the new channel by itself.
  EXPECT_TRUE(tunzel->InRoom());
}

TEST_F(MumbleNetwork, AServerRestartedBringsTunzelBackIntoTheChannel)
{
  ASSERT_TRUE(Network());
  // The listener's connection would not survive the kill, so it is dropped first and a fresh one
  // is made after the restart.
  listener.reset();
  server.Kill();
  // Waits until tunzel has reported something, so that the next line is typed after the loss was
  // noticed.
  ASSERT_TRUE(WaitFor(loop, [&] { return !tunzel->reports.isEmpty(); }));
  tunzel->Owner(QStringLiteral("said while the server was away"));
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  ASSERT_TRUE(Listener());
  // There is no Make here: the restarted server uses the same database, which still holds the
  // channels.
  ASSERT_TRUE(listener->Join(MumbleWorld::kRoom));
  ASSERT_TRUE(OwnerIn(QStringLiteral("Lounge")));
  ASSERT_TRUE(listener->WaitForTexts(MumbleWorld::kOwner, 1));
  EXPECT_EQ(listener->TextsFrom(MumbleWorld::kOwner), QStringList{QStringLiteral("said while the server was away")});
}

TEST_F(MumbleNetwork, AChangedServerCertificateIsRefusedWithTheFileToEdit)
{
  ASSERT_TRUE(Network());
  // The first sign-on has written the server's certificate down; the rest of the test depends on
  // that record.
  EXPECT_TRUE(QFile::exists(mumble::KnownServersFile(identity.path())));
  // The identity folder outlives this client, so the next one finds the certificate recorded by
  // the first.
  tunzel.reset();
  listener.reset();
  server.Kill();
  server.Forget(); // a new database: a new certificate on the same address
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  ASSERT_TRUE(Listener());
  // The new database has no channels either. With the room in place, a missing channel cannot be
  // what keeps tunzel out.
  ASSERT_TRUE(listener->Make(MumbleWorld::kRoom));
  tunzel = std::make_unique<MumbleWorld>(loop, MumbleWorld::Settings(server.port, identity.path()));
  tunzel->Start();
  ASSERT_TRUE(WaitFor(loop, [&] { return tunzel->Reported(QStringLiteral("certificate has changed")); }))
      << tunzel->reports.join(u'|').toStdString();
  EXPECT_TRUE(tunzel->Reported(mumble::KnownServersFile(identity.path())));
  // Leaves time for further attempts, which must neither get in nor repeat the report.
  loop.WaitUntil(loop.Now() + 3.0);
  EXPECT_EQ(listener->SessionOf(MumbleWorld::kOwner), -1) << "never let in";
  EXPECT_EQ(tunzel->reports.size(), 1) << "told once: " << tunzel->reports.join(u'|').toStdString();
}

} // namespace

namespace {

TEST_F(MumbleNetwork, PrEntersTheChannelOfThatNameBelowTheCurrentOneAndAnnouncesItThere)
{
  ASSERT_TRUE(Network());
  ASSERT_TRUE(listener->Make(QStringLiteral("Music/Lounge/jamsession")));
  // The announcement is made in the channel entered, so the listener has to be there beforehand to
  // hear it.
  ASSERT_TRUE(listener->Join(QStringLiteral("Music/Lounge/jamsession")));
  tunzel->Owner(QStringLiteral(".pr Jam Session"));
  // "Jam Session" leads to the channel jamsession: the name is put in lower case and loses its
  // space.
  ASSERT_TRUE(tunzel->InRoom(QStringLiteral("jamsession"))) << tunzel->statuses.join(u'|').toStdString();
  ASSERT_TRUE(OwnerIn(QStringLiteral("jamsession")));
  ASSERT_TRUE(listener->WaitForTexts(MumbleWorld::kOwner, 1));
  EXPECT_EQ(listener->TextsFrom(MumbleWorld::kOwner).last(), kReplyStart + QStringLiteral("entered \u203A jamsession"));
}

TEST_F(MumbleNetwork, PrToAChannelTheServerWillNotMakeShowsTheNoticeWithTheReasonAndTheRoomStays)
{
  ASSERT_TRUE(Network());
  // Unregistered users may not make channels on mumble-server by default.
  tunzel->Owner(QStringLiteral(".pr Nowhere"));
  // The notice names the channel in its converted form, nowhere, and belongs in the status, not
  // among the lines of the room.
  const QString refusal =
      QStringLiteral("cannot enter nowhere: the server does not give the permission to make a temporary channel");
  ASSERT_TRUE(WaitFor(loop, [&] { return tunzel->statuses.contains(refusal); }))
      << tunzel->statuses.join(u'|').toStdString();
  // A refused change must leave tunzel where it was.
  EXPECT_EQ(tunzel->client.RoomName(), QStringLiteral("Lounge"));
  for (const auto& line : tunzel->lines)
    EXPECT_FALSE(line.text.contains(QStringLiteral("permission"))) << "never in the room";
}

} // namespace

namespace {

TEST_F(MumbleNetwork, ABanIsToldOnceAndTheReturnIsTriedWithTheBackoff)
{
  ASSERT_TRUE(Network());
  listener->Kick(MumbleWorld::kOwner, QStringLiteral("no more music"), true);
  ASSERT_TRUE(WaitFor(loop, [&] { return tunzel->Reported(QStringLiteral("banned from the server")); }));
  EXPECT_TRUE(tunzel->Reported(QStringLiteral("banned from the server by SuperUser: no more music")))
      << tunzel->reports.join(u'|').toStdString();
  // The server refuses every return; each kind of refusal is told once however often it comes.
  loop.WaitUntil(loop.Now() + 8.0);
  // The ban itself and the refusals of later attempts may each be reported, which is why the bound
  // is three and not one.
  EXPECT_LE(tunzel->reports.size(), 3) << tunzel->reports.join(u'|').toStdString();
  // Returns how many entries it took out, so 0 means that no report came twice. It also changes
  // the list, but a list without repeats stays as it is.
  EXPECT_EQ(tunzel->reports.removeDuplicates(), 0);
  EXPECT_EQ(listener->SessionOf(MumbleWorld::kOwner), -1);
  EXPECT_FALSE(tunzel->client.ScreenName().isEmpty()) << "still signed on to the client, out of the room";
}

TEST_F(MumbleNetwork, TheServerPasswordComesFromItsFileAndIsNeverSaid)
{
  const QString secret = QStringLiteral("pass-word-1");
  // Has to be set before Start, which writes it into the server's configuration.
  server.password = secret;
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("password"));
  // The file is closed when the lambda ends, so the password is on disk before tunzel reads it.
  // The newline must not count as part of it, or the right password would be refused as well.
  const auto write = [&](const QString& password) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(password.toUtf8() + '\n');
  };
  write(QStringLiteral("wrong-word-2"));
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  // The listener signs on with the SuperUser's own password, so the server password does not stand
  // in its way.
  ASSERT_TRUE(Listener());
  ASSERT_TRUE(listener->Make(MumbleWorld::kRoom));
  mumble::MumbleSettings settings = MumbleWorld::Settings(server.port, identity.path());
  settings.passwordFile = file;
  tunzel = std::make_unique<MumbleWorld>(loop, settings);
  tunzel->Start();
  ASSERT_TRUE(WaitFor(loop, [&] { return tunzel->Reported(QStringLiteral("the server did not accept the password")); }))
      << tunzel->reports.join(u'|').toStdString();
  // Read afresh for each sign-on: the right one now lets tunzel in.
  write(secret);
  // Waits longer than usual, because tunzel has to make another attempt by itself after the
  // refusal.
  EXPECT_TRUE(tunzel->InRoom(QStringLiteral("Lounge"), 90.0)) << tunzel->reports.join(u'|').toStdString();
  for (const QString& said : tunzel->reports + tunzel->statuses) {
    EXPECT_FALSE(said.contains(secret));
    EXPECT_FALSE(said.contains(QStringLiteral("wrong-word-2")));
  }
}

} // namespace

namespace {

// Gives an empty array when the file cannot be opened, which looks the same to the caller as an
// empty file.
QByteArray ReadAll(const QString& path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(MumbleNetwork, WithACaFileTheServersCertificateIsVerifiedAgainstItAndNothingIsPinned)
{
  // Set before Start, which makes the CA and the server's certificate and fills in caFile. The
  // lambda below reads caFile only after that.
  server.signedCertificate = true;
  ASSERT_TRUE(Network([&](mumble::MumbleSettings& settings) { settings.caPem = ReadAll(server.caFile); }));
  EXPECT_FALSE(QFile::exists(mumble::KnownServersFile(identity.path())));

  // Another CA's certificate does not verify it: refused, and said why.
  QTemporaryDir other;
  // The second CA lives in a folder of its own, so the files of the running server stay untouched.
  QString error;
  ASSERT_TRUE(testdaemon::MakeCertificates(
      other.path(), {QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes")},
      QStringLiteral("another CA"), QStringLiteral("server.pem"), 60000, error))
      << error.toStdString();
  mumble::MumbleSettings settings = MumbleWorld::Settings(server.port, identity.path());
  settings.caPem = ReadAll(other.filePath(QStringLiteral("ca.pem")));
  // The new client is built before the assignment destroys the old one, but it is started only
  // afterwards, so the two do not compete for the name.
  tunzel = std::make_unique<MumbleWorld>(loop, settings);
  tunzel->Start();
  ASSERT_TRUE(WaitFor(loop, [&] { return tunzel->Reported(QStringLiteral("certificate is not accepted")); }))
      << tunzel->reports.join(u'|').toStdString();
  // An empty screen name means this client was never signed on, unlike after a ban, where it had
  // been in before.
  EXPECT_TRUE(tunzel->client.ScreenName().isEmpty());
}

} // namespace

namespace {

TEST_F(MumbleNetwork, ANameInUseIsToldAndTunzelGetsInOnceItIsFree)
{
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  ASSERT_TRUE(Listener());
  ASSERT_TRUE(listener->Make(MumbleWorld::kRoom));
  // Somebody else already bears the name, from another address than tunzel's.
  auto namesake =
      std::make_unique<MumbleListener>(loop, server.port, MumbleWorld::kOwner, QString(), QStringLiteral("127.0.0.2"));
  // The namesake must be in before tunzel starts, otherwise tunzel would get the name and the
  // namesake would be the one refused.
  ASSERT_TRUE(namesake->Synced()) << namesake->Errors().toStdString();
  tunzel = std::make_unique<MumbleWorld>(loop, MumbleWorld::Settings(server.port, identity.path()));
  tunzel->Start();
  ASSERT_TRUE(WaitFor(loop, [&] { return tunzel->Reported(QStringLiteral("the name is in use on the server")); }))
      << tunzel->reports.join(u'|').toStdString();
  // Ends the namesake's client and so frees the name; tunzel has to get in by trying again,
  // without a restart.
  namesake.reset();
  EXPECT_TRUE(tunzel->InRoom()) << tunzel->reports.join(u'|').toStdString();
}

} // namespace
