#include "platform/irc/IrcSupport.h"

#include <algorithm>

namespace irc {

namespace {

/** Longer nicks than this are not believed: a server's word must not make us build huge names. */
constexpr int kLongestNickLength = 256;

} // namespace

void IrcSupport::Read(const QStringList& tokens)
{
  for (const QString& token : tokens) {
    const qsizetype equals = token.indexOf(u'=');
    const QString key = token.left(equals).toUpper();
    const QString value = equals < 0 ? QString() : token.mid(equals + 1);
    if (key == u"CASEMAPPING")
      m_mapping = MappingNamed(value);
    else if (key == u"NICKLEN")
      ReadNickLength(value);
    else if (key == u"CHANTYPES" && !value.isEmpty() && value.size() <= 8)
      m_channelTypes = value;
    else if (key == u"CHANMODES")
      ReadChannelModes(value);
    else if (key == u"PREFIX")
      ReadPrefix(value);
    else if (key == u"BOT" && value.size() == 1 && value[0].isLetter())
      m_botMode = value[0];
  }
  // A server that sent ISUPPORT without CASEMAPPING uses the traditional mapping.
  if (m_mapping == CaseMapping::Exact)
    m_mapping = CaseMapping::Rfc1459;
}

IrcSupport::CaseMapping IrcSupport::MappingNamed(const QString& name)
{
  const QString mapping = name.toLower();
  if (mapping == u"ascii")
    return CaseMapping::Ascii;
  if (mapping == u"strict-rfc1459")
    return CaseMapping::StrictRfc1459;
  return CaseMapping::Rfc1459; // rfc1459, and the unknown ones as the safest common guess
}

void IrcSupport::ReadNickLength(const QString& value)
{
  bool ok = false;
  const int length = value.toInt(&ok);
  if (ok && length > 0)
    m_nickLength = std::min(length, kLongestNickLength);
}

void IrcSupport::ReadChannelModes(const QString& value)
{
  const QStringList kinds = value.split(u',');
  if (kinds.size() >= 4)
    m_channelModes = kinds.mid(0, 4);
}

void IrcSupport::ReadPrefix(const QString& value)
{
  // "(ov)@+": the modes in parentheses, then the prefixes they show as.
  const qsizetype close = value.indexOf(u')');
  if (value.startsWith(u'(') && close > 0)
    m_prefixModes = value.mid(1, close - 1);
}

bool IrcSupport::SameChannel(const QString& a, const QString& b) const
{
  const CaseMapping mapping = m_mapping == CaseMapping::Exact ? CaseMapping::Rfc1459 : m_mapping;
  return Fold(a, mapping) == Fold(b, mapping);
}

QString IrcSupport::Fold(const QString& name, CaseMapping mapping)
{
  if (mapping == CaseMapping::Exact)
    return name;
  QString folded = name;
  for (QChar& c : folded) {
    const char16_t u = c.unicode();
    // "[", "]" and "\\" are the capitals of "{", "}" and "|" but in ASCII.
    const bool bracket = u == u'[' || u == u']' || u == u'\\';
    if ((u >= u'A' && u <= u'Z') || (mapping != CaseMapping::Ascii && bracket))
      c = QChar(u + 32);
    else if (mapping == CaseMapping::Rfc1459 && u == u'~')
      c = u'^';
  }
  return folded;
}

bool IrcSupport::ModeTakesParameter(QChar mode, bool adding) const
{
  if (m_prefixModes.contains(mode) || m_channelModes[0].contains(mode) || m_channelModes[1].contains(mode))
    return true;
  return adding && m_channelModes[2].contains(mode);
}

} // namespace irc
