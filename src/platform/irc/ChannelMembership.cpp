/*
 * Follows the server's messages to keep the member list current, and remembers channel keys
 * separately. A NAMES reply builds up in its own list and replaces the members in one step at its
 * end, so a partial reply never shows. Entering or leaving a channel resets the members and any
 * reply in progress but leaves the keys alone.
 */
#include "platform/irc/ChannelMembership.h"

#include "platform/irc/IrcSupport.h"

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
  m_channel = channel;
  m_members = QStringList{ownNick};
  m_gathering = false;
}

void ChannelMembership::Left()
{
  m_channel.clear();
  m_members.clear();
  m_gathering = false;
}

bool ChannelMembership::Joined(const QString& nick)
{
  // A nick already listed, such as our own put there by Entered, is not added twice.
  for (const QString& member : m_members)
    if (m_support.SameNick(member, nick))
      return false;
  m_members.append(nick);
  return true;
}

bool ChannelMembership::Parted(const QString& nick)
{
  return m_members.removeIf([&](const QString& member) { return m_support.SameNick(member, nick); }) > 0;
}

bool ChannelMembership::Renamed(const QString& from, const QString& to)
{
  bool changed = false;
  for (QString& member : m_members) {
    if (m_support.SameNick(member, from)) {
      // A change of case alone, "bob" to "Bob", is stored and reported too.
      member = to;
      changed = true;
    }
  }
  return changed;
}

void ChannelMembership::Names(const QString& channel, const QString& names)
{
  if (!IsCurrent(channel))
    return;
  // The first line of a reply discards what an unfinished one left behind; later lines append.
  if (!m_gathering) {
    m_names.clear();
    m_gathering = true;
  }
  for (QString name : names.split(u' ', Qt::SkipEmptyParts)) {
    qsizetype start = 0;
    // Several prefixes may stand together: "@+bob!b@host" loses two characters here and is then
    // cut at the "!", leaving "bob".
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
  // An end with no names gathered before it leaves the members as they are.
  if (!m_gathering || !IsCurrent(channel))
    return false;
  m_gathering = false;
  m_members = m_names;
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
    const bool hasParameter = m_support.ModeTakesParameter(mode, adding);
    // Each mode that takes a parameter uses one up, even when it is ignored below: in "+ok bob
    // abc", o consumes "bob" so that k gets "abc". A missing parameter reads as empty.
    const QString parameter = hasParameter ? params.value(next++) : QString();
    if (mode != u'k')
      continue;
    // Some servers show members the key as "*" or "<key>"; that is no key to join with.
    if (adding && !parameter.isEmpty() && parameter != u"*" && !parameter.startsWith(u'<')) {
      // When full, a key for a new channel empties the whole table first; replacing a known
      // channel's key does not.
      if (m_keys.size() >= kKeysKept && !m_keys.contains(KeyName(channel)))
        m_keys.clear();
      m_keys.insert(KeyName(channel), parameter);
    } else if (!adding) {
      m_keys.remove(KeyName(channel));
    }
  }
}

QString ChannelMembership::KeyFor(const QString& channel) const { return m_keys.value(KeyName(channel)); }

QString ChannelMembership::KeyName(const QString& channel) const
{
  // Under the exact mapping keys are still filed by RFC 1459 folding, so "#Chan" and "#chan" share
  // one entry.
  return IrcSupport::Fold(channel, m_support.Mapping() == IrcSupport::CaseMapping::Exact
                                       ? IrcSupport::CaseMapping::Rfc1459
                                       : m_support.Mapping());
}

} // namespace irc
