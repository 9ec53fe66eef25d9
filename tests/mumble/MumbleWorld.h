#pragma once

#include "interfaces/Subscription.h"
#include "platform/mumble/MumbleRoom.h"
#include "support/TestDaemon.h"
#include "support/TunzelParts.h"
#include "system/events/QtEventLoop.h"

#include <QStringList>

#include <functional>
#include <vector>

/**
 * tunzel on a real Mumble server: the real window tree, the chat client on a MumbleRoom, the three chat
 * monitors and the form, on the Qt event loop, with the fake player. Its identity and pinned servers
 * live in a folder of its own, which outlives a MumbleRoom made again (`Restart`).
 */
class MumbleWorld : public TunzelParts<mumble::MumbleRoom> {
public:
  static inline const QString kRoom = QStringLiteral("Music/Lounge");

  /** The settings for kRoom on the server at `port` of 127.0.0.1, keeping the identity in `configDir`. */
  static mumble::MumbleSettings Settings(quint16 port, const QString& configDir);

  MumbleWorld(platform::QtEventLoop& loop, const mumble::MumbleSettings& settings);
  ~MumbleWorld();

  /** Signs the client on as kOwner (the chat client's own start). */
  void Start();
  /** Waits until the client is signed on and stands in the channel `name`; false when it did not. */
  bool InRoom(const QString& name = QStringLiteral("Lounge"), double seconds = 60.0);
  void Owner(const QString& line);
  bool Reported(const QString& part) const;

  platform::QtEventLoop& loop;

  struct Line {
    QString speaker;
    QString text;
  };
  std::vector<Line> lines;
  QStringList reports;
  QStringList statuses;

private:
  platform::Subscription m_lines; // last: it ends before what it uses goes
};
