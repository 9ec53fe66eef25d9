#pragma once

#include "platform/aolclient/LocalRoom.h"
#include "support/QStringPrinter.h"
#include "support/TunzelParts.h"
#include "system/events/VirtualEventLoop.h"

#include <QStringList>

#include <vector>

/** A line as the room showed it. */
struct RoomLine {
  QString speaker;
  QString text;
};

/** The virtual clock of a World, made before the parts that run on it and ended after them. */
struct VirtualClock {
  explicit VirtualClock(double timeOfDay) : loop(timeOfDay) {}
  platform::VirtualEventLoop loop;
};

/**
 * tunzel in a room, on the virtual clock: the real window tree, the chat client with its local
 * room, the three chat monitors and the form, with the fake player. A test says lines into the room
 * and reads what the room shows afterwards, as a person in the room would.
 */
class World : public VirtualClock, public TunzelParts<aolclient::LocalRoom> {
public:
  static inline const QString kRoom = QStringLiteral("tunzel lounge");

  /** `timeOfDay`: the local time at virtual time 0, in seconds since midnight. */
  explicit World(double timeOfDay = 36000.0);
  ~World();

  /** Starts command mode only, without the load line, for tests of single commands. */
  void Listen();

  /** The owner types `line` now and tunzel handles everything until it is idle again. */
  void Owner(const QString& line, double settle = 0.0);
  /** Another member says `line`. */
  void Member(const QString& name, const QString& line, double settle = 0.0);
  /** The owner's line is typed at virtual time `at`, whatever runs then. */
  void OwnerAt(double at, const QString& line);
  void Run(double seconds) { loop.RunFor(seconds); }
  /** Runs until nothing more is due for `quiet` virtual seconds (bounded, for timers that tick). */
  void Settle(double quiet = 5.0) { loop.RunFor(quiet); }

  /** Keeps a test's subscription for the world's life; it ends before the world's parts go. */
  void Keep(platform::Subscription subscription) { m_kept.push_back(std::move(subscription)); }

  /** Every line shown in the room, in order. */
  const std::vector<RoomLine>& Lines() const { return m_lines; }
  /** The owner's lines that are replies (they begin with the reply prefix), without the prefix. */
  QStringList Replies() const;
  /** The owner's lines since the mark, exactly as shown (prefix and all). */
  QStringList OwnerLines() const;
  void ClearLines() { m_lines.clear(); }

private:
  std::vector<RoomLine> m_lines;
  platform::Subscription m_linesSeen;
  std::vector<platform::Subscription> m_kept;
};
