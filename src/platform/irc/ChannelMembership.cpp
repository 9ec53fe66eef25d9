/*
 * Tracks the current channel's members and the keys of channels. Members sit in an ordered list,
 * with a hash from folded nick to place; Joined, Parted and Renamed change both together, after
 * Reindex has made sure the hash fits the present case mapping. Names collects a reply aside, and
 * NamesEnded puts it in place of the whole list through Take. Keys are separate from membership
 * and survive Entered and Left.
 */
#include "platform/irc/ChannelMembership.h"

#include "platform/irc/IrcSupport.h"

#include <utility>

namespace irc {

namespace {

/** The prefixes a NAMES reply puts before the nicks of channel operators, voiced members etc. */
const QString kMemberPrefixes = QStringLiteral("~&@%+");
/** Keys remembered; a server that sets keys on ever more channels must not grow this without end. */
constexpr qsizetype kKeysKept = 64;

} // namespace

bool ChannelMembership::IsCurrent(const QString& channel) const
{
  return In() && m_support.SameChannel(channel, m_channel);
}

void ChannelMembership::Entered(const QString& channel, const QString& ownNick)
{
  // A reply half gathered for the previous channel is dropped here, so its names cannot end up
  // among this channel's members.
  m_channel = channel;
  m_gathering = false;
  m_names.clear();
  m_overflowed = false;
  Take({ownNick});
}

void ChannelMembership::Left()
{
  m_channel.clear();
  m_gathering = false;
  m_names.clear();
  m_overflowed = false;
  Take({});
}

QStringList ChannelMembership::Members() const
{
  // Without empty places the list can be returned as it is, which in Qt shares the data instead of
  // copying each nick.
  if (m_gone == 0)
    return m_members;
  QStringList members;
  members.reserve(m_members.size() - m_gone);
  for (const QString& member : m_members)
    if (!member.isEmpty())
      members.append(member);
  return members;
}

void ChannelMembership::Reindex()
{
  // Nicks folded under another mapping would no longer be found, so the index is built anew from
  // the members still present.
  if (m_indexMapping != m_support.Mapping())
    Take(Members());
}

void ChannelMembership::Take(const QStringList& members)
{
  // The list is emptied before `members` is read, so a caller must pass a list of its own, as
  // Members() returns, and never m_members itself.
  m_members.clear();
  m_members.reserve(members.size());
  m_index.clear();
  m_index.reserve(members.size());
  m_gone = 0;
  m_indexMapping = m_support.Mapping();
  for (const QString& member : members) {
    if (member.isEmpty())
      continue;
    const QString key = m_support.FoldNick(member);
    if (m_index.contains(key))
      continue;
    // The size before the append is the place the nick is about to get.
    m_index.insert(key, m_members.size());
    m_members.append(member);
  }
}

bool ChannelMembership::Joined(const QString& nick)
{
  Reindex();
  const QString key = m_support.FoldNick(nick);
  if (nick.isEmpty() || m_index.contains(key))
    return false;
  // The index counts only those present, so empty places do not use up the limit.
  if (m_index.size() >= kMemberLimit) {
    m_overflowed = true;
    return false;
  }
  m_index.insert(key, m_members.size());
  m_members.append(nick);
  return true;
}

bool ChannelMembership::Parted(const QString& nick)
{
  Reindex();
  const auto found = m_index.constFind(m_support.FoldNick(nick));
  if (found == m_index.cend())
    return false;
  // The place is emptied, not removed, since removing it would shift the later members away from
  // the places the index holds. If 200 members leave one by one, the 101st departure closes the
  // gaps (101 gone, 99 left).
  m_members[*found].clear();
  m_index.erase(found);
  // The empty places are given back once they are as many as the members: each costs once.
  if (++m_gone > 64 && m_gone > m_index.size())
    Take(Members());
  return true;
}

bool ChannelMembership::Renamed(const QString& from, const QString& to)
{
  Reindex();
  const auto found = m_index.constFind(m_support.FoldNick(from));
  if (found == m_index.cend())
    return false;
  const qsizetype place = *found;
  // The old key goes first, so that a change of case alone, which folds to the same key, is not
  // mistaken for a clash with another member.
  m_index.erase(found);
  const QString key = m_support.FoldNick(to);
  if (m_index.contains(key)) {
    // The new nick is a member already (a server's mistake): the two are one.
    m_members[place].clear();
    // m_gone must match the number of empty places, because Members() skips its filter when it is
    // 0.
    ++m_gone;
    return true;
  }
  m_members[place] = to;
  m_index.insert(key, place);
  return true;
}

void ChannelMembership::Names(const QString& channel, const QString& names)
{
  if (!IsCurrent(channel))
    return;
  // The first line of a reply starts a fresh list; later lines add to it until NamesEnded.
  if (!m_gathering) {
    m_names.clear();
    m_gathering = true;
  }
  for (QString name : names.split(u' ', Qt::SkipEmptyParts)) {
    if (m_names.size() >= kMemberLimit) {
      m_overflowed = true;
      return;
    }
    // Several prefixes may stand together, and a host mask may follow: "@+ann!user@host" becomes
    // "ann".
    qsizetype start = 0;
    while (start < name.size() && kMemberPrefixes.contains(name[start]))
      ++start;
    name = name.mid(start);
    const qsizetype bang = name.indexOf(u'!');
    if (bang >= 0)
      name.truncate(bang);
    if (!name.isEmpty())
      m_names.append(name);
  }
}

bool ChannelMembership::NamesEnded(const QString& channel)
{
  // An end without any names before it leaves the members as they are.
  if (!m_gathering || !IsCurrent(channel))
    return false;
  m_gathering = false;
  Take(std::exchange(m_names, {}));
  return true;
}

void ChannelMembership::Modes(const QString& channel, const QStringList& params)
{
  if (channel.isEmpty() || params.isEmpty())
    return;
  bool adding = true;
  qsizetype next = 1;
  for (QChar mode : params.first()) {
    if (mode == u'+' || mode == u'-') {
      adding = mode == u'+';
      continue;
    }
    // Each mode's parameter is consumed, even when the mode is not "k", or the key would be read
    // from the wrong place. With "+ok ann secret", if "o" takes "ann", "k" gets "secret".
    const bool hasParameter = m_support.ModeTakesParameter(mode, adding);
    const QString parameter = hasParameter ? params.value(next++) : QString();
    if (mode != u'k')
      continue;
    // Some servers show members the key as "*" or "<key>"; that is no key to join with.
    if (adding && !parameter.isEmpty() && parameter != u"*" && !parameter.startsWith(u'<')) {
      // At the limit, a key for a further channel empties the store first; a new key for a known
      // channel just replaces the old one.
      if (m_keys.size() >= kKeysKept && !m_keys.contains(KeyName(channel)))
        m_keys.clear();
      m_keys.insert(KeyName(channel), parameter);
    } else if (!adding) {
      m_keys.remove(KeyName(channel));
    }
  }
}

void ChannelMembership::SetKey(const QString& channel, const QString& key)
{
  if (key.isEmpty())
    m_keys.remove(KeyName(channel));
  else if (m_keys.size() < kKeysKept || m_keys.contains(KeyName(channel)))
    m_keys.insert(KeyName(channel), key);
}

QString ChannelMembership::KeyFor(const QString& channel) const { return m_keys.value(KeyName(channel)); }

QString ChannelMembership::KeyName(const QString& channel) const
{
  // Under the exact mapping, names are folded by the RFC 1459 rules instead, so a key is found
  // again whatever the case of the channel's name.
  return IrcSupport::Fold(channel, m_support.Mapping() == IrcSupport::CaseMapping::Exact
                                       ? IrcSupport::CaseMapping::Rfc1459
                                       : m_support.Mapping());
}

} // namespace irc
