#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace irc {

/** The protocol's longest line, line ending included. */
inline constexpr int kLineBytes = 512;

/**
 * One line of the IRC protocol: message tags (kept, never needed), the source ("nick!user@host" or
 * a server's name), the command (upper-cased, or a three-digit numeric) and its parameters, the
 * last of which may hold spaces.
 */
struct IrcMessage {
  QHash<QString, QString> tags;
  QString source;
  QString command;
  QStringList params;

  /** A message to send. */
  static IrcMessage Make(const QString& command, const QStringList& params = {});

  /**
   * Parses one received line, without its line ending. The bytes are read as UTF-8, or as Latin-1
   * when they are not valid UTF-8 (older clients still send that). Nothing when the line holds no
   * command.
   */
  static std::optional<IrcMessage> Parse(const QByteArray& bytes);

  /**
   * The line to send, in UTF-8 and ending in CR LF. The last parameter is written after ":" when it
   * needs to be (empty, holding a space, or starting with ":"). CR, LF and NUL inside parameters
   * become spaces, so one message can never turn into two.
   */
  QByteArray Serialise() const;

  /** The parameter at `index`, or empty text. */
  QString Param(int index) const { return params.value(index); }

  /** The nick of the source: the part before "!" (or "@"); the whole source when it has neither. */
  QString SourceNick() const;
};

/**
 * True when `a` and `b` are the same name under the network's traditional case mapping (rfc1459),
 * for a name compared without a server's word; a room compares under its server's (IrcSupport).
 */
bool SameIrcName(const QString& a, const QString& b);

} // namespace irc
