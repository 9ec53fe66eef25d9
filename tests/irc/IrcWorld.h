#pragma once

#include "platform/irc/IrcRoom.h"
#include "support/TunzelParts.h"
#include "system/events/QtEventLoop.h"

#include <QStringList>

#include <vector>

/** A line as the owner's chat client showed it. */
struct ShownLine {
  QString speaker;
  QString text;
};

/**
 * tunzel on a real IRC network: the real window tree, the chat client on an IrcRoom, the three chat
 * monitors and the form, on the Qt event loop (the player is the fake one; the commands used here
 * play nothing). A test types lines as the owner and reads what the other members receive.
 */
class IrcWorld : public TunzelParts<irc::IrcRoom> {
public:
  static inline const QString kRoom = QStringLiteral("tunzel lounge");
  static inline const QString kChannel = QStringLiteral("#tunzellounge");

  /** The settings for a room on the server at `port` of 127.0.0.1, entering kRoom. */
  static irc::IrcSettings Settings(quint16 port);

  IrcWorld(platform::QtEventLoop& loop, const irc::IrcSettings& settings);
  ~IrcWorld();

  /** Signs the client on as `screenName` (the chat client's own start: sign on, enter kRoom). */
  void Start(const QString& screenName = kOwner);
  /** Waits until the client is signed on and stands in kRoom's channel; false when it did not. */
  bool InRoom(double seconds = 60.0);
  /** The owner types `line` into the room's input box and presses Enter. */
  void Owner(const QString& line);

  /** The lines the client showed from `speaker`, in order. */
  QStringList LinesFrom(const QString& speaker) const;
  bool Reported(const QString& part) const;

  platform::QtEventLoop& loop;
  std::vector<ShownLine> lines;
  /** The texts of the notes the client showed (lines that are no room lines), in order. */
  QStringList notes;
  QStringList reports;
  /** How often the client went from signed on to signed off. */
  int signOffs = 0;

  /** Keeps a subscription for the world's life; it ends before the world's parts go. */
  void Keep(platform::Subscription subscription) { m_kept.push_back(std::move(subscription)); }

private:
  bool m_signedOn = false;
  std::vector<platform::Subscription> m_kept;
};
