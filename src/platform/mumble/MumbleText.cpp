#include "platform/mumble/MumbleText.h"

#include "platform/roomhtml/RoomHtmlReader.h"

namespace mumble {

QString TextOfHtml(const QString& html)
{
  QString text;
  roomhtml::Reader reader(html);
  roomhtml::Token token;
  while (reader.Next(token)) {
    switch (token.kind) {
    case roomhtml::Token::Kind::Text:
      text += token.raw;
      break;
    case roomhtml::Token::Kind::Entity:
      text += token.decoded;
      break;
    case roomhtml::Token::Kind::Tag:
      if (token.tag.name == u"br" || token.tag.name == u"p" || token.tag.name == u"li" || token.tag.name == u"div" ||
          token.tag.name == u"tr")
        text += u' ';
      break;
    }
  }
  // Control characters would cut or change the line on its way through the window tree (a zero ends
  // it there): each shows as U+FFFD, as the console shows them.
  text = text.simplified();
  for (QChar& c : text)
    if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
      c = QChar(0xFFFD);
  return text;
}

} // namespace mumble
