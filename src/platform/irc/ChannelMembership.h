#pragma once

#include "platform/irc/IrcSupport.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace irc {

/**
 * The channel we stand in and who else is there, as the server tells it: JOIN, PART, KICK, QUIT and
 * NICK of the other members, the NAMES reply gathered until its end, and the channel keys seen set
 * with MODE (or in the channel's modes), so that a channel we are put out of can be joined again.
 * Names compare as the server compares them (IrcSupport), through an index keyed by the folded nick,
 * so that a flood of JOINs costs each one the same. A channel holds at most kMemberLimit members:
 * names past it are not kept, and Overflowed says so until the channel is entered or left again.
 */
class ChannelMembership {
public:
  /** The most members of one channel kept; far above any real channel's. */
  static constexpr qsizetype kMemberLimit = 100000;

  explicit ChannelMembership(const IrcSupport& support) : m_support(support) {}

  /** The channel, as the server spells it; empty when we stand in none. */
  const QString& Channel() const { return m_channel; }
  bool In() const { return !m_channel.isEmpty(); }
  bool IsCurrent(const QString& channel) const;
  /** The members, ourselves first, then in the order the server named them. */
  QStringList Members() const;
  /** The server named more members than kMemberLimit (in a NAMES reply, or by its JOINs). */
  bool Overflowed() const { return m_overflowed; }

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
  /** `channel` is known to have `key` (given up front); an empty key forgets it. */
  void SetKey(const QString& channel, const QString& key);
  /** The key `channel` was last seen to have; empty when none. */
  QString KeyFor(const QString& channel) const;

private:
  QString KeyName(const QString& channel) const;
  /** The index rebuilt when the server's case mapping is not the one it was built under. */
  void Reindex();
  /** `members` without the empty places of those gone, and without a nick named twice. */
  void Take(const QStringList& members);

  const IrcSupport& m_support;
  QString m_channel;
  /** The members; a member gone leaves an empty place until there are many (m_gone). */
  QStringList m_members;
  qsizetype m_gone = 0;
  /** The place in m_members of each member, by folded nick, under m_indexMapping. */
  QHash<QString, qsizetype> m_index;
  IrcSupport::CaseMapping m_indexMapping = IrcSupport::CaseMapping::Exact;
  QStringList m_names; // a NAMES reply being gathered
  bool m_gathering = false;
  bool m_overflowed = false;
  QHash<QString, QString> m_keys;
};

} // namespace irc
