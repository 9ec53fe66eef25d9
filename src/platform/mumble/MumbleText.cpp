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
  return text.simplified();
}

} // namespace mumble
