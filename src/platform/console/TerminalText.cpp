#include "platform/console/TerminalText.h"

#include <QRegularExpression>

namespace console {

namespace {

bool StartsTag(const QString& html, qsizetype i)
{
  if (i + 1 >= html.size())
    return false;
  const QChar next = html.at(i + 1);
  return next.isLetter() || next == u'/' || next == u'!';
}

QString ColourEscape(const QString& tag)
{
  static const QRegularExpression colour(QStringLiteral("color\\s*=\\s*\"?#([0-9a-fA-F]{6})"),
                                         QRegularExpression::CaseInsensitiveOption);
  const auto match = colour.match(tag);
  if (!match.hasMatch())
    return QString();
  const uint rgb = match.captured(1).toUInt(nullptr, 16);
  return QStringLiteral("\x1b[38;2;%1;%2;%3m").arg((rgb >> 16) & 0xFF).arg((rgb >> 8) & 0xFF).arg(rgb & 0xFF);
}

QString Entity(const QString& name)
{
  if (name == u"lt")
    return QStringLiteral("<");
  if (name == u"gt")
    return QStringLiteral(">");
  if (name == u"amp")
    return QStringLiteral("&");
  if (name == u"quot")
    return QStringLiteral("\"");
  if (name == u"nbsp")
    return QStringLiteral(" ");
  if (name.startsWith(u'#')) {
    bool ok = false;
    const uint code = name.startsWith(u"#x", Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok);
    if (ok && code >= 0x20 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF) && code != 0x7F)
      return QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
  }
  return QString();
}

} // namespace

QString TerminalText(const QString& html, bool escapes)
{
  QString out;
  out.reserve(html.size());
  bool styled = false;
  for (qsizetype i = 0; i < html.size(); ++i) {
    const QChar c = html.at(i);
    if (c == u'<' && StartsTag(html, i)) {
      const qsizetype end = html.indexOf(u'>', i);
      if (end < 0) {
        out += html.mid(i);
        break;
      }
      const QString tag = html.mid(i + 1, end - i - 1).trimmed().toLower();
      if (escapes) {
        if (tag.startsWith(u"font")) {
          const QString e = ColourEscape(tag);
          out += e;
          styled = styled || !e.isEmpty();
        } else if (tag == u"b") {
          out += QStringLiteral("\x1b[1m");
          styled = true;
        } else if (tag == u"/b") {
          out += QStringLiteral("\x1b[22m");
        }
      }
      i = end;
      continue;
    }
    if (c == u'&') {
      const qsizetype end = html.indexOf(u';', i);
      if (end > i && end - i <= 10) {
        const QString decoded = Entity(html.mid(i + 1, end - i - 1));
        if (!decoded.isEmpty()) {
          out += decoded;
          i = end;
          continue;
        }
      }
    }
    out += (c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F ? QChar(0xFFFD) : c;
  }
  if (styled)
    out += QStringLiteral("\x1b[0m");
  return out;
}

} // namespace console
