#pragma once

#include <QString>
#include <QStringList>

namespace irc {

/**
 * What the server told of itself in its ISUPPORT replies (005): how it compares names, how long a
 * nick may be, which characters open a channel name and which channel modes take a parameter.
 * Until the first 005 arrives nicks compare exactly, as typed, so that no look-alike nick can pass
 * for ours under a mapping the server does not use.
 */
class IrcSupport {
public:
  enum class CaseMapping { Exact, Ascii, Rfc1459, StrictRfc1459 };

  /** Reads the tokens of one 005 reply (its parameters between the nick and the closing text). */
  void Read(const QStringList& tokens);

  /** `name` in the form the server compares nicks in. */
  QString FoldNick(const QString& name) const { return Fold(name, m_mapping); }
  bool SameNick(const QString& a, const QString& b) const { return FoldNick(a) == FoldNick(b); }
  /** Channels compare under the server's mapping, or the traditional one before it is known. */
  bool SameChannel(const QString& a, const QString& b) const;

  static QString Fold(const QString& name, CaseMapping mapping);

  CaseMapping Mapping() const { return m_mapping; }
  /** The longest nick the server takes; 0 while it has not said. */
  int NickLength() const { return m_nickLength; }
  /** The characters that may open a channel name. */
  const QString& ChannelTypes() const { return m_channelTypes; }
  bool IsChannel(const QString& name) const { return !name.isEmpty() && m_channelTypes.contains(name[0]); }
  /** The user mode that marks a bot (BOT=B); empty when the server offers none. */
  QString BotMode() const { return m_botMode.isNull() ? QString() : QString(m_botMode); }
  /** Whether channel mode `mode` takes a parameter when it is set (`adding`) or cleared. */
  bool ModeTakesParameter(QChar mode, bool adding) const;

private:
  static CaseMapping MappingNamed(const QString& name);
  void ReadNickLength(const QString& value);
  void ReadChannelModes(const QString& value);
  void ReadPrefix(const QString& value);

  CaseMapping m_mapping = CaseMapping::Exact;
  int m_nickLength = 0;
  QChar m_botMode;
  QString m_channelTypes = QStringLiteral("#&");
  // The four kinds of CHANMODES (lists, always a parameter, a parameter when set, never) and the
  // member prefixes' modes (PREFIX), as most servers have them until told otherwise.
  QStringList m_channelModes{QStringLiteral("beI"), QStringLiteral("k"), QStringLiteral("l"), QStringLiteral("imnpst")};
  QString m_prefixModes = QStringLiteral("qaohv");
};

} // namespace irc
