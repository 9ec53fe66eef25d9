#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace roomhtml {

/** One attribute of a tag: its name in lower case and its value with the entities decoded. */
struct Attribute {
  QString name;
  QString value;
};

/** A tag as written in a room line. */
struct Tag {
  QString name;         // lower case; "!" for a comment or declaration ("<!-- ... -->", "<!DOCTYPE ...>")
  bool closing = false; // "</b>"
  bool spaced = false;  // spaces between "<" and the name, as in "< a href=...>"
  std::vector<Attribute> attributes;

  /** The value of the attribute `name` (lower case) with spaces at both ends removed; empty when absent. */
  QString Value(QStringView attribute) const;
};

/** A piece of a room line: a run of text, one entity, or one tag. */
struct Token {
  enum class Kind { Text, Entity, Tag };

  Kind kind = Kind::Text;
  /** The piece as written in the line. */
  QStringView raw;
  /** An entity's character; empty for text and tags (their text is `raw`). */
  QString decoded;
  /** The tag, for Kind::Tag. */
  Tag tag;
};

/**
 * Reads the room's HTML, piece by piece, the same way for every renderer of room lines; what each
 * renderer makes of the pieces is its own. A "<" starts a tag when a name (an ASCII letter, then
 * letters and digits) or "!" follows it, optionally after spaces and "/", and the tag is closed by a
 * ">" outside quotes; a quote starts a value after "=". Any other "<", like one that never closes,
 * is text. An entity is "&", a name of at most ten characters, and ";": the named ones "lt", "gt",
 * "amp", "quot", "apos" and "nbsp" (case as written), or a character number ("&#8250;",
 * "&#x203A;") other than 0, a surrogate or past U+10FFFF; any other "&" is text. Text runs never
 * hold a "<" or "&" that starts a tag or entity. The work is in proportion to the line's length for
 * every line that has no unclosed "<" in it.
 */
class Reader {
public:
  /** `html` must outlive the reader and the tokens it gives. */
  explicit Reader(QStringView html) : m_html(html) {}

  /** The next piece into `token`; false at the end of the line. */
  bool Next(Token& token);

private:
  std::optional<Tag> TagAt(qsizetype at, qsizetype& end) const;

  QStringView m_html;
  qsizetype m_at = 0;
};

/** The character that the entity `name` (between "&" and ";") stands for; nothing for an unknown one. */
std::optional<QString> DecodeEntity(QStringView name);

/** `text` with its entities decoded and everything else as it is. */
QString DecodeEntities(QStringView text);

} // namespace roomhtml
