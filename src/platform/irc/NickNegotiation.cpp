#include "platform/irc/NickNegotiation.h"

#include <QStringView>

#include <algorithm>

namespace irc {

namespace {

/** Nicks tried before registering is given up (and tried again later). */
constexpr int kNickAttempts = 20;
/** The longest nick every network takes. */
constexpr int kShortestNickLimit = 9;
const QString kFallbackNick = QStringLiteral("tunzel");

bool IsNickChar(QChar c)
{
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
    return true;
  return QStringView(u"[]\\`_^{|}-").contains(c);
}

} // namespace

QString NickNegotiation::NickFor(const QString& name)
{
  QString nick;
  for (QChar c : name.trimmed())
    nick += IsNickChar(c) ? c : u'_';
  if (nick.isEmpty())
    return kFallbackNick;
  if ((nick[0] >= u'0' && nick[0] <= u'9') || nick[0] == u'-')
    nick.prepend(u'_');
  return nick;
}

void NickNegotiation::Start(const QString& name)
{
  m_wanted = NickFor(name);
  m_attempt = 0;
  m_limit = 0;
  m_serverLimit = 0;
}

void NickNegotiation::SetLimit(int length)
{
  if (length > 0)
    m_limit = m_serverLimit = length;
}

QString NickNegotiation::Candidate() const
{
  const QString suffix = m_attempt == 0   ? QString()
                         : m_attempt == 1 ? QStringLiteral("_")
                                          : u'_' + QString::number(m_attempt);
  QString base = m_wanted;
  if (m_limit > 0)
    base = base.left(std::max<qsizetype>(1, m_limit - suffix.size()));
  return base + suffix;
}

QString NickNegotiation::Wanted() const { return m_limit > 0 ? m_wanted.left(m_limit) : m_wanted; }

bool NickNegotiation::FitsScreenName(const QString& nick)
{
  if (nick.isEmpty())
    return false;
  return std::ranges::none_of(nick, [](QChar c) {
    return c == u'!' || c == u':' || c == u'@' || c.isSpace() || c.category() == QChar::Other_Control ||
           c.category() == QChar::Other_Format;
  });
}

bool NickNegotiation::Refused(bool erroneous)
{
  if (erroneous && m_serverLimit == 0 && m_limit == 0 && Candidate().size() > kShortestNickLimit) {
    // Too long for this network, which has not said how long a nick may be.
    m_limit = kShortestNickLimit;
  } else if (erroneous && m_wanted != kFallbackNick) {
    m_wanted = kFallbackNick;
    m_attempt = 0;
  } else {
    ++m_attempt; // taken, or the fallback refused too: the next suffix
  }
  return m_attempt < kNickAttempts;
}

} // namespace irc
