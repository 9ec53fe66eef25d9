#include "platform/irc/IrcFormatting.h"

#include "platform/irc/IrcTextWriter.h"
#include "text/RoomText.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace irc {

namespace {

struct Rgb {
  int r, g, b;
};

constexpr std::array<Rgb, 16> kPalette{{
    {255, 255, 255},
    {0, 0, 0},
    {0, 0, 127},
    {0, 147, 0},
    {255, 0, 0},
    {127, 0, 0},
    {156, 0, 156},
    {252, 127, 0},
    {255, 255, 0},
    {0, 252, 0},
    {0, 147, 147},
    {0, 255, 255},
    {0, 0, 252},
    {255, 0, 255},
    {127, 127, 127},
    {210, 210, 210},
}};

/** The colour and styles in force at a point of IRC text. */
struct Style {
  int fg = -1;
  int bg = -1;
  std::array<bool, kIrcToggles.size()> on{};

  // Takes one whole code as Atoms cut it, never an empty view. For \x03 followed by "4,12" the
  // comma is at index 2, so fg becomes 4 and bg 12. With "4" alone bg keeps its value, and a bare
  // \x03 clears both.
  void Apply(QStringView code)
  {
    const QChar c = code[0];
    if (c == kIrcReset) {
      *this = Style();
    } else if (c == kIrcColour) {
      const qsizetype comma = code.indexOf(u',');
      const QStringView fgText = code.mid(1, (comma < 0 ? code.size() : comma) - 1);
      if (fgText.isEmpty()) {
        fg = bg = -1;
      } else {
        fg = fgText.toInt();
        if (comma >= 0)
          bg = code.mid(comma + 1).toInt();
      }
    } else {
      for (std::size_t t = 0; t < kIrcToggles.size(); ++t)
        if (c == kIrcToggles[t])
          on[t] = !on[t];
    }
  }

  /** The codes that put a fresh message into this style. */
  QStringList Opening() const
  {
    QStringList codes;
    // Testing fg is enough: Apply sets bg only together with fg, so there is no background without
    // a foreground.
    if (fg >= 0)
      codes << IrcColourCode(fg, bg);
    for (std::size_t t = 0; t < kIrcToggles.size(); ++t)
      if (on[t])
        codes << QString(kIrcToggles[t]);
    return codes;
  }
};

// The view points into the string given to Atoms, which must outlive the atoms.
struct Atom {
  enum Kind { Char, Code, Break } kind;
  QStringView text;
};

std::vector<Atom> Atoms(const QString& text)
{
  std::vector<Atom> atoms;
  const QStringView view(text);
  for (qsizetype i = 0; i < view.size();) {
    const QChar c = view[i];
    qsizetype n = 1;
    Atom::Kind kind = Atom::Char;
    if (c == u'\n') {
      kind = Atom::Break;
    } else if (c == kIrcColour || c == kIrcHexColour) {
      kind = Atom::Code;
      n = IrcColourCodeLength(view, i);
    } else if (c == kIrcReset || IsIrcToggle(c)) {
      kind = Atom::Code;
    } else if (c.isHighSurrogate() && i + 1 < view.size() && view[i + 1].isLowSurrogate()) {
      n = 2;
    }
    atoms.push_back({kind, view.mid(i, n)});
    i += n;
  }
  return atoms;
}

/** One message being filled. */
struct Piece {
  // Writer, style and count belong together: a copy of the piece is a complete snapshot that
  // filling can later return to.
  IrcTextWriter writer;
  Style style;
  int bytes = 0;
  bool hasText = false;
};

} // namespace

int NearestIrcColour(int red, int green, int blue)
{
  int best = 0;
  long bestDistance = std::numeric_limits<long>::max();
  for (std::size_t i = 0; i < kPalette.size(); ++i) {
    const long dr = red - kPalette[i].r;
    const long dg = green - kPalette[i].g;
    const long db = blue - kPalette[i].b;
    const long distance = dr * dr + dg * dg + db * db;
    // The strict comparison gives a tie to the lower index. For (250, 10, 10), entry 4 is at 25 +
    // 100 + 100 = 225 and wins.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
    }
  }
  return best;
}

QString StripIrcFormatting(const QString& text)
{
  QString out;
  out.reserve(text.size());
  const QStringView view(text);
  for (qsizetype i = 0; i < view.size();) {
    const QChar c = view[i];
    if (c == kIrcColour || c == kIrcHexColour) {
      i += IrcColourCodeLength(view, i);
    } else if (c == kIrcReset || IsIrcToggle(c)) {
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

namespace {

/** The room's opening tags for `style`, outermost first (the colour, then bold, italic, underline); `open` gets their
 * names. */
QString OpeningTags(const Style& style, QStringList& open)
{
  QString tags;
  if (style.fg >= 0 && style.fg < static_cast<int>(kPalette.size())) {
    const Rgb& rgb = kPalette[static_cast<std::size_t>(style.fg)];
    tags += QStringLiteral("<font color=\"#%1%2%3\">")
                .arg(rgb.r, 2, 16, QChar(u'0'))
                .arg(rgb.g, 2, 16, QChar(u'0'))
                .arg(rgb.b, 2, 16, QChar(u'0'));
    open << QStringLiteral("font");
  }
  const std::array<std::pair<QChar, QString>, 3> kinds{
      {{kIrcBold, QStringLiteral("b")}, {kIrcItalic, QStringLiteral("i")}, {kIrcUnderline, QStringLiteral("u")}}};
  for (const auto& [code, tag] : kinds) {
    const auto* toggle = std::find(kIrcToggles.begin(), kIrcToggles.end(), code);
    if (toggle != kIrcToggles.end() && style.on[static_cast<std::size_t>(toggle - kIrcToggles.begin())]) {
      tags += u'<' + tag + u'>';
      open << tag;
    }
  }
  return tags;
}

/** A member's characters are all shown: no character is replaced on the way into the room's HTML. */
bool NoneReplaced(char16_t /*unused*/) { return false; }

} // namespace

QString IrcTextToHtml(const QString& text)
{
  QString out;
  out.reserve(text.size() + 16);
  Style style;
  QStringList open;    // the tags open now, outermost first
  bool styled = false; // the text since the last code is in `style`, whose tags are open
  const auto close = [&] {
    for (qsizetype i = open.size() - 1; i >= 0; --i)
      out += QStringLiteral("</") + open[i] + u'>';
    open.clear();
    styled = false;
  };
  const QStringView view(text);
  for (qsizetype i = 0; i < view.size();) {
    const QChar c = view[i];
    if (c == kIrcColour || c == kIrcHexColour || c == kIrcReset || IsIrcToggle(c)) {
      const qsizetype n = c == kIrcColour || c == kIrcHexColour ? IrcColourCodeLength(view, i) : 1;
      if (c != kIrcHexColour)
        style.Apply(view.mid(i, n));
      close();
      i += n;
      continue;
    }
    if (!std::exchange(styled, true))
      out += OpeningTags(style, open);
    AppendHtmlText(out, view.sliced(i, 1), &NoneReplaced, true);
    ++i;
  }
  close();
  return out;
}

QStringList SplitIrcText(const QString& text, int maxBytes)
{
  // Room for the longest opening of styles and one character with its guard.
  maxBytes = std::max(maxBytes, 32);
  const std::vector<Atom> atoms = Atoms(text);
  QStringList messages;

  Piece piece;
  auto start = [&](Style style) { // a copy: it is often the style of the piece being replaced
    piece = Piece();
    piece.style = style;
    for (const QString& code : style.Opening())
      piece.bytes += piece.writer.Code(code);
  };
  auto finish = [&] {
    if (piece.hasText)
      messages << piece.writer.out;
  };

  // The message as it stood just before its last space, to end it there instead of mid-word. The
  // space opens the next message: servers drop the spaces that end a message.
  std::optional<Piece> atSpace;
  std::size_t atSpaceIndex = 0;

  for (std::size_t k = 0; k < atoms.size();) {
    const Atom& atom = atoms[k];
    if (atom.kind == Atom::Break) {
      finish();
      start(piece.style);
      atSpace.reset();
      ++k;
      continue;
    }
    const int cost =
        atom.kind == Atom::Code ? static_cast<int>(atom.text.toUtf8().size()) : piece.writer.TextCost(atom.text);
    // Starting again does not advance k, so an atom too large for a piece without text would be
    // retried forever; hasText lets it in instead.
    if (piece.bytes + cost > maxBytes && piece.hasText) {
      // With maxBytes 40, 25 letters, a space and 20 more letters overflow at the 41st byte. The
      // space was seen at 25 bytes and 25 * 2 >= 40, so the message ends there. An earlier space,
      // below 20 bytes, would waste too much room, and the word is cut instead.
      if (atSpace && atSpace->bytes * 2 >= maxBytes) {
        piece = *atSpace;
        // Everything from the space on is read again, codes included, so the restored style
        // catches up by itself.
        k = atSpaceIndex;
      }
      finish();
      start(piece.style);
      atSpace.reset();
      continue;
    }
    if (atom.kind == Atom::Code) {
      piece.bytes += piece.writer.Code(atom.text);
      piece.style.Apply(atom.text);
    } else {
      // A space ahead of any text is no place to end: the message would be empty and the next
      // would open with the same space.
      if (atom.text == u" " && piece.hasText) {
        atSpace = piece;
        atSpaceIndex = k;
      }
      piece.bytes += piece.writer.Text(atom.text);
      piece.hasText = true;
    }
    ++k;
  }
  finish();
  return messages;
}

} // namespace irc
