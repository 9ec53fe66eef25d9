// A room line of any text through the one reader of the room's HTML and the three renderers built
// on it: the reader's pieces are the whole line in order; what the terminal shows never holds a
// character the terminal acts on; the client window's markup holds no control or line separator;
// the IRC text holds no carriage return or zero byte, which would end or cut a protocol line.

#include "../FuzzInput.h"
#include "../FuzzTarget.h"
#include "../FuzzText.h"

#include "platform/console/TerminalText.h"
#include "platform/irc/IrcHtml.h"
#include "platform/roomhtml/RoomHtmlReader.h"
#include "widgets/clientwindow/RoomLineHtml.h"

namespace {

bool ActsOnTerminal(char16_t c)
{
  return (c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

template <typename Bad>
bool Holds(const QString& text, Bad bad)
{
  for (const QChar c : text)
    if (bad(c.unicode()))
      return true;
  return false;
}

} // namespace

TUNZEL_FUZZ_TARGET(roomhtml)(const std::uint8_t* data, std::size_t size)
{
  fuzz::Input in(data, size);
  const QString html = in.Text(4096);

  QString joined;
  roomhtml::Reader reader(html);
  roomhtml::Token token;
  while (reader.Next(token)) {
    FUZZ_CHECK(!token.raw.isEmpty(), fuzz::Shown(html));
    joined += token.raw;
  }
  FUZZ_CHECK(joined == html, fuzz::Shown(html) + " read as " + fuzz::Shown(joined));

  for (const QString& shown : {console::TerminalText(html, false), console::TerminalSafe(html)})
    FUZZ_CHECK(!Holds(shown, ActsOnTerminal), fuzz::Shown(html) + " shown as " + fuzz::Shown(shown));

  const QString window = clientwindow::RoomLineHtml(html);
  FUZZ_CHECK(!Holds(window, [](char16_t c) { return (c < 0x20 && c != u'\t') || c == 0x2028 || c == 0x2029; }),
             fuzz::Shown(html) + " in the window as " + fuzz::Shown(window));

  const QString ircText = irc::RenderForIrc(html);
  FUZZ_CHECK(!Holds(ircText, [](char16_t c) { return c == u'\r' || c == 0; }),
             fuzz::Shown(html) + " on IRC as " + fuzz::Shown(ircText));
  return 0;
}
