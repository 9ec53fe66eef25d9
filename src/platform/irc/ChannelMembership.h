#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace irc {

class IrcSupport;

/**
 * The channel we stand in and who else is there, as the server tells it: JOIN, PART, KICK, QUIT and
 * NICK of the other members, the NAMES reply gathered until its end, and the channel keys seen set
 * with MODE (or in the channel's modes), so that a channel we are put out of can be joined again.
 * Names compare as the server compares them (IrcSupport).
 */
class ChannelMembership {
public:
  explicit ChannelMembership(const IrcSupport& support) : m_support(support) {}

  /** The channel, as the server spells it; empty when we stand in none. */
  const QString& Channel() const { return m_channel; }
  bool In() const { return !m_channel.isEmpty(); }
  bool IsCurrent(const QString& channel) const;
  const QStringList& Members() const { return m_members; }

  /** We stand in `channel` now, alone until its names arrive. */
  void Entered(const QString& channel, const QString& ownNick);
  /** We stand in no channel any more. */
  void Left();

  // The other members; each is true when the members changed.
  bool Joined(const QString& nick);
  bool Parted(const QString& nick);
  bool Renamed(const QString& from, const QString& to);
  void Names(const QString& channel, const QString& names);
  bool NamesEnded(const QString& channel);

  /** A MODE of `channel` (or its 324 reply): `params` from the mode string on. */
  void Modes(const QString& channel, const QStringList& params);
  /** The key `channel` was last seen to have; empty when none. */
  QString KeyFor(const QString& channel) const;

private:
  QString KeyName(const QString& channel) const;

  const IrcSupport& m_support;
  QString m_channel;
  QStringList m_members;
  QStringList m_names; // a NAMES reply being gathered
  bool m_gathering = false;
  QHash<QString, QString> m_keys;
};

} // namespace irc
