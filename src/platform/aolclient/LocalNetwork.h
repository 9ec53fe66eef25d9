#pragma once

#include "platform/aolclient/Network.h"

namespace aolclient {

/** The room in this process (`LocalRoom`): chosen when no chat network is; it has no options of its own. */
class LocalNetwork final : public Network {
public:
  QList<QCommandLineOption> CommandLineOptions(const SharedOptions& shared) const override;
  QString SettingsKeys() const override;
  QString CodePageNote() const override;
  bool Choose(const QCommandLineParser& parser, const SharedOptions& shared, const platform::Settings& settings,
              const QString& room, QString& error) override;
  int DefaultCodePage() const override;
  /**
   * The local room knows its owner by the name its windows show, so a name they would change is
   * refused, and so is a room name they would change.
   */
  QString Refusal(const QString& screenName, const QString& room) const override;
  std::unique_ptr<RoomBackend> MakeRoom(platform::EventLoop& loop) const override;
};

} // namespace aolclient
