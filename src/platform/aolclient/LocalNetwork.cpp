#include "platform/aolclient/LocalNetwork.h"

#include "platform/aolclient/LocalRoom.h"

namespace aolclient {

QList<QCommandLineOption> LocalNetwork::CommandLineOptions(const SharedOptions&) const { return {}; }

QString LocalNetwork::SettingsKeys() const { return QString(); }

QString LocalNetwork::CodePageNote() const { return QString(); }

bool LocalNetwork::Choose(const QCommandLineParser&, const SharedOptions&, const platform::Settings&, const QString&,
                          QString&)
{
  return true;
}

int LocalNetwork::DefaultCodePage() const { return 1252; }

QString LocalNetwork::Refusal(const QString& screenName, const QString& room) const
{
  const QString name = LocalRoom::ScreenNameRefusal(screenName);
  return name.isEmpty() ? LocalRoom::RoomRefusal(room) : name;
}

std::unique_ptr<RoomBackend> LocalNetwork::MakeRoom(platform::EventLoop& loop) const
{
  return std::make_unique<LocalRoom>(loop);
}

} // namespace aolclient
