/*
 * Converts between raw protocol lines and IrcMessage values. Parse decodes the bytes first and
 * then walks the text once with a single position that Word moves forward, so the optional parts
 * must be tried in protocol order: tags, source, command, parameters. Serialise goes the other way
 * but writes just the command and parameters, leaving out tags and source.
 */
#include "platform/irc/IrcMessage.h"

#include "platform/irc/IrcSupport.h"

#include <QStringDecoder>

namespace irc {

namespace {

QString Decode(const QByteArray& bytes)
{
  // Stateless makes a sequence cut off at the end of the line count as an error instead of being
  // held for a next call. The error flag means something only after the conversion has run. A lone
  // byte E9 fails as UTF-8 and is read as Latin-1 "é".
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(bytes);
  if (!utf8.hasError())
    return text;
  return QString::fromLatin1(bytes);
}

/** A tag value with its escapes resolved ("\:" ";", "\s" space, "\\" "\", "\r", "\n"). */
QString UnescapeTagValue(QStringView value)
{
  QString out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (c != u'\\') {
      out += c;
      continue;
    }
    if (++i >= value.size())
      break; // a lone backslash at the end is dropped
    switch (value[i].unicode()) {
    case ':':
      out += u';';
      break;
    case 's':
      out += u' ';
      break;
    case 'r':
      out += u'\r';
      break;
    case 'n':
      out += u'\n';
      break;
    default:
      // This also resolves a doubled backslash; an unknown escape loses its backslash and keeps
      // the character.
      out += value[i];
      break;
    }
  }
  return out;
}

// A key given twice keeps its last value, and a tag without "=" is stored with a null string.
QHash<QString, QString> ParseTags(QStringView tags)
{
  QHash<QString, QString> parsed;
  for (QStringView tag : tags.split(u';', Qt::SkipEmptyParts)) {
    const qsizetype equals = tag.indexOf(u'=');
    if (equals < 0)
      parsed.insert(tag.toString(), QString());
    else
      parsed.insert(tag.left(equals).toString(), UnescapeTagValue(tag.mid(equals + 1)));
  }
  return parsed;
}

/** Everything up to the next space, and the position after the spaces that follow it. */
QStringView Word(QStringView line, qsizetype& pos)
{
  const qsizetype start = pos;
  while (pos < line.size() && line[pos] != u' ')
    ++pos;
  const QStringView word = line.mid(start, pos - start);
  while (pos < line.size() && line[pos] == u' ')
    ++pos;
  return word;
}

// Works on its own copy and replaces one for one, so the length stays the same.
QString Clean(QString text)
{
  for (QChar& c : text)
    if (c == u'\r' || c == u'\n' || c == u'\0')
      c = u' ';
  return text;
}

} // namespace

IrcMessage IrcMessage::Make(const QString& command, const QStringList& params)
{
  IrcMessage message;
  message.command = command;
  message.params = params;
  return message;
}

std::optional<IrcMessage> IrcMessage::Parse(const QByteArray& bytes)
{
  const QString text = Decode(bytes);
  const QStringView line(text);
  qsizetype pos = 0;
  while (pos < line.size() && line[pos] == u' ')
    ++pos;

  IrcMessage message;
  if (pos < line.size() && line[pos] == u'@') {
    ++pos;
    message.tags = ParseTags(Word(line, pos));
  }
  if (pos < line.size() && line[pos] == u':') {
    ++pos;
    message.source = Word(line, pos).toString();
  }
  message.command = Word(line, pos).toString().toUpper();
  if (message.command.isEmpty())
    return std::nullopt;
  while (pos < line.size()) {
    // A colon counts only at the start of a word, so "a:b" is an ordinary parameter. "PRIVMSG #c
    // :hi there" gives "#c" and "hi there"; a colon with nothing after it gives an empty last
    // parameter.
    if (line[pos] == u':') {
      message.params.append(line.mid(pos + 1).toString());
      break;
    }
    message.params.append(Word(line, pos).toString());
  }
  return message;
}

QByteArray IrcMessage::Serialise() const
{
  QString line = Clean(command);
  for (qsizetype i = 0; i < params.size(); ++i) {
    const QString param = Clean(params[i]);
    const bool last = i + 1 == params.size();
    line += u' ';
    // Only the last parameter can be marked this way, so callers must put free text last: a space
    // in an earlier one would be read as the start of another parameter.
    if (last && (param.isEmpty() || param.contains(u' ') || param.startsWith(u':')))
      line += u':';
    line += param;
  }
  QByteArray bytes = line.toUtf8();
  bytes += "\r\n";
  return bytes;
}

QString IrcMessage::SourceNick() const
{
  qsizetype end = source.indexOf(u'!');
  if (end < 0)
    end = source.indexOf(u'@');
  return end < 0 ? source : source.left(end);
}

bool SameIrcName(const QString& a, const QString& b)
{
  return IrcSupport::Fold(a, IrcSupport::CaseMapping::Rfc1459) == IrcSupport::Fold(b, IrcSupport::CaseMapping::Rfc1459);
}

} // namespace irc
