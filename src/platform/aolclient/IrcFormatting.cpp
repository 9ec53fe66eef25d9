/*
 * Turns the room's HTML into text with IRC control codes, strips such codes, and cuts coded text
 * into messages of limited size. HtmlRenderer walks the HTML once, turning tags into codes and
 * sending characters through an IrcTextWriter, which keeps them from being read as part of a
 * colour code before them. SplitIrcText divides text into Atoms and fills one Piece after another
 * through the same writer, opening each new one with the \x03 colour and the styles in force.
 * Rendering writes line breaks as \n, and the splitter ends a message there, so the output of one
 * suits the other.
 */
#include "platform/aolclient/IrcFormatting.h"

#include <QRegularExpression>

#include <array>
#include <limits>
#include <optional>
#include <vector>

namespace aolclient {

namespace {

constexpr QChar kBold = u'\x02';
constexpr QChar kColour = u'\x03';
constexpr QChar kHexColour = u'\x04';
constexpr QChar kReset = u'\x0F';
constexpr QChar kReverse = u'\x16';
constexpr QChar kItalic = u'\x1D';
constexpr QChar kUnderline = u'\x1F';
constexpr QChar kStrike = u'\x1E';
constexpr QChar kMonospace = u'\x11';
constexpr QChar kReplacement = u'\xFFFD';

/** The codes that switch a style on or off, in the order a message re-opens them. */
constexpr std::array<QChar, 6> kToggles{kBold, kItalic, kUnderline, kStrike, kMonospace, kReverse};

struct Rgb {
  int r, g, b;
};

// The index is the number written after \x03, so the order is fixed: pure red, {255, 0, 0}, is
// colour 4.
constexpr std::array<Rgb, 16> kPalette{{
    {255, 255, 255}, {0, 0, 0},     {0, 0, 127},     {0, 147, 0},    {255, 0, 0},   {127, 0, 0},
    {156, 0, 156},   {252, 127, 0}, {255, 255, 0},   {0, 252, 0},    {0, 147, 147}, {0, 255, 255},
    {0, 0, 252},     {255, 0, 255}, {127, 127, 127}, {210, 210, 210},
}};

// QChar::isDigit would also accept digits of other scripts, which are no part of a colour code.
bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool IsHexDigit(QChar c) { return IsAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

bool IsToggle(QChar c)
{
  for (QChar t : kToggles)
    if (c == t)
      return true;
  return false;
}

/** How many characters from `i` match `accept`, at most `limit`. */
template <typename Accept>
qsizetype Run(QStringView text, qsizetype i, qsizetype limit, Accept accept)
{
  qsizetype n = 0;
  while (n < limit && i + n < text.size() && accept(text[i + n]))
    ++n;
  return n;
}

/**
 * The length of the colour code that starts at `i` (\x03 or \x04 and its numbers), so that it can
 * be skipped or kept whole.
 */
qsizetype ColourCodeLength(QStringView text, qsizetype i)
{
  const bool hex = text[i] == kHexColour;
  // At most two decimal digits follow \x03 and at most six hexadecimal ones follow \x04.
  const qsizetype width = hex ? 6 : 2;
  auto accept = hex ? IsHexDigit : IsAsciiDigit;
  qsizetype end = i + 1;
  const qsizetype fg = Run(text, end, width, accept);
  if (fg == 0)
    return end - i;
  end += fg;
  // The comma belongs to the code only when a digit follows it. \x03 with "04,12x" has length 6;
  // \x03 with "4,x" has length 2 and its comma stays text.
  if (end + 1 < text.size() && text[end] == u',' && accept(text[end + 1]))
    end += 1 + Run(text, end + 1, width, accept);
  return end - i;
}

/**
 * Writes IRC text, guarding the text after a colour code: a digit after a bare \x03, or a comma
 * after a colour without a background, would otherwise be read as part of the code. The guard is
 * bold switched on and off again, which shows nothing.
 */
class IrcTextWriter {
public:
  /** Bytes that Text(c) would append now. */
  int TextCost(QStringView c) const { return static_cast<int>(c.toUtf8().size()) + (NeedsGuard(c) ? 2 : 0); }

  int Code(QStringView code)
  {
    out += code;
    // A code that follows a colour code already parts it from the text, so both flags start off
    // again.
    m_afterDigitCode = false;
    m_afterCommaCode = false;
    if (code.size() >= 1 && code[0] == kColour) {
      const qsizetype comma = code.indexOf(u',');
      const qsizetype fgDigits = (comma < 0 ? code.size() : comma) - 1;
      const qsizetype bgDigits = comma < 0 ? 0 : code.size() - comma - 1;
      // More digits could still be read into the code when a number is missing or has one digit.
      // \x03 with "4" needs a guard before a digit or a comma, with "04" only before a comma, with
      // "04,1" only before a digit, and with "04,12" before neither.
      m_afterDigitCode = fgDigits == 0 || (comma < 0 && fgDigits == 1) || bgDigits == 1;
      m_afterCommaCode = fgDigits > 0 && comma < 0;
    }
    return static_cast<int>(code.size());
  }

  int Text(QStringView c)
  {
    // Taken before the flags are cleared below. The digit 5 after \x03 with "4" costs 3 bytes: two
    // for the guard and one for itself.
    const int cost = TextCost(c);
    if (NeedsGuard(c))
      out += QStringView(u"\x02\x02");
    out += c;
    m_afterDigitCode = m_afterCommaCode = false;
    return cost;
  }

  QString out;

private:
  bool NeedsGuard(QStringView c) const
  {
    if (c.isEmpty())
      return false;
    return (m_afterDigitCode && IsAsciiDigit(c[0])) || (m_afterCommaCode && c[0] == u',');
  }

  bool m_afterDigitCode = false;
  bool m_afterCommaCode = false;
};

QString ColourCode(int fg, int bg = -1)
{
  // Padding to two digits spares the guard before a digit: colour 4 is written "04", so a
  // following 5 stays text.
  QString code = kColour + QStringLiteral("%1").arg(fg, 2, 10, QLatin1Char('0'));
  if (bg >= 0)
    code += u',' + QStringLiteral("%1").arg(bg, 2, 10, QLatin1Char('0'));
  return code;
}

// --- HTML ---

std::optional<int> FontColour(const QString& tag)
{
  // The lookahead refuses other lengths: "#ff00" gives no colour instead of being read as "ff0".
  // Colour names such as "red" give none either.
  static const QRegularExpression colour(
      QStringLiteral("\\bcolor\\s*=\\s*[\"']?\\s*#?([0-9a-f]{6}|[0-9a-f]{3})(?![0-9a-f])"),
      QRegularExpression::CaseInsensitiveOption);
  const auto match = colour.match(tag);
  if (!match.hasMatch())
    return std::nullopt;
  QString hex = match.captured(1);
  // Each digit is doubled: "f80" becomes "ff8800", for which NearestIrcColour returns 7.
  if (hex.size() == 3)
    hex = QString(hex[0]) + hex[0] + hex[1] + hex[1] + hex[2] + hex[2];
  const uint rgb = hex.toUInt(nullptr, 16);
  return NearestIrcColour(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                          static_cast<int>(rgb & 0xFF));
}

QString LinkAddress(const QString& tag)
{
  static const QRegularExpression href(QStringLiteral("\\bhref\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
                                       QRegularExpression::CaseInsensitiveOption);
  const auto match = href.match(tag);
  if (!match.hasMatch())
    return QString();
  // One of the three groups takes part in a match, depending on whether the address stands in
  // double quotes, single quotes or none.
  for (int group = 1; group <= 3; ++group)
    if (match.hasCaptured(group))
      return match.captured(group).trimmed();
  return QString();
}

/**
 * The tag that opens at `i`: its text between "<" and ">" (spaces after "<" allowed, as in
 * "< a href=...>"), with `end` set to the ">". Nothing when no tag starts there; a "<" that starts
 * none is text.
 */
std::optional<QString> TagAt(const QString& html, qsizetype i, qsizetype& end)
{
  qsizetype j = i + 1;
  while (j < html.size() && html[j] == u' ')
    ++j;
  // In "2 < 3" the 3 begins no tag name, so the "<" stays text.
  if (j >= html.size() || !(html[j].isLetter() || html[j] == u'/' || html[j] == u'!'))
    return std::nullopt;
  QChar quote;
  for (qsizetype k = j; k < html.size(); ++k) {
    const QChar c = html[k];
    // Inside a quoted value a ">" does not end the tag. A quote opens only straight after "=", so
    // a stray apostrophe elsewhere in the tag cannot hide its end.
    if (!quote.isNull()) {
      if (c == quote)
        quote = QChar();
    } else if ((c == u'"' || c == u'\'') && k > j && html[k - 1] == u'=') {
      quote = c;
    } else if (c == u'>') {
      end = k;
      return html.mid(j, k - j).trimmed();
    }
  }
  return std::nullopt;
}

/** The tag's name, lower-cased, with a leading "/" for a closing tag ("/ a" reads as "/a"). */
QString TagName(const QString& tag)
{
  QString name;
  qsizetype k = 0;
  if (k < tag.size() && tag[k] == u'/') {
    name += u'/';
    ++k;
    while (k < tag.size() && tag[k] == u' ')
      ++k;
  }
  // Stops at the first character that cannot belong to a name: "FONT color=..." gives "font" and
  // "br/" gives "br".
  while (k < tag.size() && (tag[k].isLetterOrNumber() || tag[k] == u'!' || tag[k] == u'-'))
    name += tag[k++].toLower();
  return name;
}

/** The entity that starts at `i` ("&amp;", "&#8250;", "&#x203A;"), decoded, with `end` at its ";". */
std::optional<QString> EntityAt(const QString& html, qsizetype i, qsizetype& end)
{
  const qsizetype semicolon = html.indexOf(u';', i);
  // The longest number worth decoding, "&#x10FFFF;", has its ";" 9 characters after the "&". A
  // plain "&" with a semicolon far behind it stays text.
  if (semicolon < 0 || semicolon - i > 10)
    return std::nullopt;
  const QString name = html.mid(i + 1, semicolon - i - 1);
  // Set before the name is known to be valid, so callers may use it only when a value comes back.
  end = semicolon;
  if (name == u"amp")
    return QStringLiteral("&");
  if (name == u"lt")
    return QStringLiteral("<");
  if (name == u"gt")
    return QStringLiteral(">");
  if (name == u"quot")
    return QStringLiteral("\"");
  if (name == u"apos")
    return QStringLiteral("'");
  if (name == u"nbsp")
    return QStringLiteral(" ");
  if (name.startsWith(u'#')) {
    bool ok = false;
    const uint code =
        name.startsWith(u"#x", Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
    // Zero, surrogates and values above 0x10FFFF are no characters to show, so "&#xD800;" stays in
    // the text as written.
    if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
      const char32_t c = code;
      return QString::fromUcs4(&c, 1);
    }
  }
  return std::nullopt;
}

/** The room's HTML turned into IRC text, tag by tag. */
class HtmlRenderer {
public:
  QString Render(const QString& html)
  {
    for (qsizetype i = 0; i < html.size(); ++i) {
      const QChar c = html[i];
      qsizetype end = i;
      if (c == u'<') {
        if (auto tag = TagAt(html, i, end)) {
          Tag(*tag);
          i = end;
          continue;
        }
      } else if (c == u'&') {
        if (auto decoded = EntityAt(html, i, end)) {
          // Decoded text is not scanned again, so "&lt;b&gt;" shows as "<b>" and switches nothing
          // on. It goes through Text, where a control character such as "&#3;" becomes U+FFFD.
          Text(*decoded);
          i = end;
          continue;
        }
      }
      // Both halves go in one call, so that the character is written whole.
      if (c.isHighSurrogate() && i + 1 < html.size() && html[i + 1].isLowSurrogate()) {
        Text(html.mid(i, 2));
        ++i;
        continue;
      }
      Text(QString(c));
    }
    // A link still open at the end of the HTML gets its address here.
    CloseLink();
    return m_out.out;
  }

private:
  void Tag(const QString& tag)
  {
    const QString name = TagName(tag);
    if (name == u"b" || name == u"strong") {
      // \x02 toggles, so nested tags are counted and only the outermost pair writes it:
      // "<b><b>x</b></b>" gives one code before x and one after.
      if (m_bold++ == 0)
        m_out.Code(QString(kBold));
    } else if (name == u"/b" || name == u"/strong") {
      if (m_bold > 0 && --m_bold == 0)
        m_out.Code(QString(kBold));
    } else if (name == u"font") {
      // A font tag without a usable colour is pushed as well, as -1, so that each closing tag
      // removes its own entry.
      m_fonts.push_back(FontColour(tag).value_or(-1));
      ShowColour();
    } else if (name == u"/font") {
      if (!m_fonts.empty())
        m_fonts.pop_back();
      ShowColour();
    } else if (name == u"a") {
      // A new link ends one left open, which writes the earlier address before the new one
      // replaces it.
      CloseLink();
      m_link = LinkAddress(tag);
      m_linkText.clear();
      m_inLink = true;
    } else if (name == u"/a") {
      CloseLink();
    }
  }

  void Text(const QString& text)
  {
    for (qsizetype k = 0; k < text.size(); ++k) {
      const QChar c = text[k];
      if (c == u'\r' || c == u'\n') {
        // A CR LF pair is one break.
        if (!(c == u'\n' && m_afterCr))
          m_out.out += u'\n';
        // A field rather than a local, because Render hands over CR and LF in separate calls.
        m_afterCr = c == u'\r';
        continue;
      }
      m_afterCr = false;
      // Control characters in the room's text would act as IRC codes, so all but the tab are
      // replaced; CR and LF were dealt with above.
      const bool control = (c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F;
      const QString shown = control ? QString(kReplacement) : QString(c);
      if (c.isHighSurrogate() && k + 1 < text.size()) {
        m_out.Text(text.mid(k, 2));
        if (m_inLink)
          m_linkText += text.mid(k, 2);
        ++k;
        continue;
      }
      m_out.Text(shown);
      if (m_inLink)
        m_linkText += shown;
    }
  }

  void ShowColour()
  {
    int colour = -1;
    // The innermost tag that names a colour wins. With 4 and -1 on the stack the text stays in
    // colour 4; once both are popped, a bare \x03 ends the colour.
    for (auto it = m_fonts.rbegin(); it != m_fonts.rend(); ++it)
      if (*it >= 0) {
        colour = *it;
        break;
      }
    if (colour == m_shownColour)
      return;
    m_shownColour = colour;
    m_out.Code(colour >= 0 ? ColourCode(colour) : QString(kColour));
  }

  void CloseLink()
  {
    if (!m_inLink)
      return;
    // Cleared first, so that the address written below is not collected as link text.
    m_inLink = false;
    const QString text = m_linkText.trimmed();
    // An address equal to the link's text is not repeated. Otherwise text T with address A becomes
    // "T <A>", or just "<A>" when the text is blank.
    if (m_link.isEmpty() || text == m_link)
      return;
    QString address;
    if (!text.isEmpty())
      address += u' ';
    address += u'<' + m_link + u'>';
    Text(address);
  }

  IrcTextWriter m_out;
  std::vector<int> m_fonts; // the colour of each open font tag, -1 for one that names none
  int m_shownColour = -1;
  int m_bold = 0;
  bool m_inLink = false;
  bool m_afterCr = false;
  QString m_link;
  QString m_linkText;
};

// --- splitting ---

/** The colour and styles in force at a point of IRC text. */
struct Style {
  int fg = -1;
  int bg = -1;
  std::array<bool, kToggles.size()> on{};

  void Apply(QStringView code)
  {
    const QChar c = code[0];
    if (c == kReset) {
      *this = Style();
    } else if (c == kColour) {
      const qsizetype comma = code.indexOf(u',');
      const QStringView fgText = code.mid(1, (comma < 0 ? code.size() : comma) - 1);
      if (fgText.isEmpty()) {
        fg = bg = -1;
      } else {
        fg = fgText.toInt();
        // Without a comma the background stays: "04,01" followed by "09" leaves colour 9 on
        // background 1, and Opening writes "09,01".
        if (comma >= 0)
          bg = code.mid(comma + 1).toInt();
      }
    } else {
      for (std::size_t t = 0; t < kToggles.size(); ++t)
        if (c == kToggles[t])
          on[t] = !on[t];
    }
  }

  /** The codes that put a fresh message into this style. */
  QStringList Opening() const
  {
    QStringList codes;
    // The background is set only together with a foreground, so testing the foreground is enough.
    if (fg >= 0)
      codes << ColourCode(fg, bg);
    for (std::size_t t = 0; t < kToggles.size(); ++t)
      if (on[t])
        codes << QString(kToggles[t]);
    return codes;
  }
};

// The smallest part that splitting leaves whole: a character (a surrogate pair counts as one), a
// complete code or a line break. The view points into the string given to Atoms, which has to
// outlive it.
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
    } else if (c == kColour || c == kHexColour) {
      kind = Atom::Code;
      n = ColourCodeLength(view, i);
    } else if (c == kReset || IsToggle(c)) {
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
  IrcTextWriter writer;
  Style style;
  // Has to stay equal to the UTF-8 size of the writer's output, so whatever is written adds its
  // cost here.
  int bytes = 0;
  // Stays false while the piece holds codes only; finish drops such a piece.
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
    // The strict comparison gives a tie to the lower colour number.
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
    if (c == kColour || c == kHexColour) {
      // The numbers go with their code, so \x03 with "04,12hi" leaves "hi". The writer's guards
      // are bold codes and are stripped below.
      i += ColourCodeLength(view, i);
    } else if (c == kReset || IsToggle(c)) {
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

QString RenderForIrc(const QString& html) { return HtmlRenderer().Render(html); }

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
    // Two breaks in a row therefore send no empty message, though codes between them still count
    // through the style.
    if (piece.hasText)
      messages << piece.writer.out;
  };

  // The message as it stood just after its last space, to end it there instead of mid-word.
  std::optional<Piece> atSpace;
  std::size_t afterSpace = 0;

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
    // A piece without text takes the atom even beyond the limit; this keeps the loop advancing
    // instead of starting again at the same atom.
    if (piece.bytes + cost > maxBytes && piece.hasText) {
      // Going back to the space is worth it only if the message stays at least half full. With a
      // limit of 400, a space at 150 bytes is passed over and the word is cut; one at 200 is used.
      if (atSpace && atSpace->bytes * 2 >= maxBytes) {
        piece = *atSpace;
        // Atoms after the space are read again, including codes, whose effect on the style was
        // undone with the piece.
        k = afterSpace;
      }
      finish();
      start(piece.style);
      atSpace.reset();
      // The atom is tried again in the new piece, and its cost is worked out afresh because the
      // need for a guard may differ there.
      continue;
    }
    if (atom.kind == Atom::Code) {
      piece.bytes += piece.writer.Code(atom.text);
      piece.style.Apply(atom.text);
    } else {
      piece.bytes += piece.writer.Text(atom.text);
      piece.hasText = true;
      if (atom.text == u" ") {
        // The copy is taken with the space already in it, so the space ends the old message and
        // does not begin the next.
        atSpace = piece;
        afterSpace = k + 1;
      }
    }
    ++k;
  }
  finish();
  return messages;
}

} // namespace aolclient
