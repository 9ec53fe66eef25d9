// The argument and number rules on any text: the argument rule of every row, the match test of
// the whole table, and the numbers of ".vol", ".jump" and the numbered choice, each checked against
// a plain reading of its rule (a regular expression, strtod, nearbyint).

#include "../FuzzInput.h"
#include "../FuzzTarget.h"
#include "../FuzzText.h"

#include "engine/CommandTable.h"
#include "form/CommandRules.h"
#include "text/Numbers.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Blanks, a sign, digits with at most one point and at least one digit, an exponent, blanks.
const QRegularExpression
    kNumberShape(QStringLiteral(R"(\A[ \t]*[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?[ \t]*\z)"));

bool SameDouble(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

void CheckArgument(const QString& line, char16_t letter, int offset)
{
  const QString argument = ArgumentOf(line, letter, offset);
  FUZZ_CHECK(line.endsWith(argument), fuzz::Shown(line));
  // Counted from 1, the argument starts `offset` characters after the letter, or at `offset`
  // when there is none.
  const qsizetype letterAt = line.indexOf(QChar(letter));
  const qsizetype start = letterAt < 0 ? offset - 1 : letterAt + offset;
  const qsizetype expected = start >= line.size() ? 0 : line.size() - start;
  FUZZ_CHECK(argument.size() == expected, fuzz::Shown(line));
}

void CheckMatches(const QString& line)
{
  int matched = 0;
  for (const Command& row : CommandTable())
    if (MatchesWord(line, QString::fromUtf16(row.word), row.match))
      ++matched;
  // No word of the table begins another, so no line runs two blocks.
  FUZZ_CHECK(matched <= 1, fuzz::Shown(line));
}

void CheckNumber(const QString& text)
{
  const std::optional<double> value = ParseNumber(text);
  const bool shaped = kNumberShape.match(text).hasMatch();
  FUZZ_CHECK(value.has_value() == shaped, fuzz::Shown(text));
  if (!value)
    return;
  // strtod takes the same shape (and more); on it the two must agree to the last bit.
  const QByteArray ascii = text.toLatin1();
  char* end = nullptr;
  const double expected = std::strtod(ascii.constData(), &end);
  FUZZ_CHECK(SameDouble(expected, *value), fuzz::Shown(text));
}

void CheckRounding(double value)
{
  // nearbyint in the default rounding mode rounds a half to the even neighbour.
  FUZZ_CHECK(SameDouble(RoundHalfEven(value), std::nearbyint(value)), std::to_string(value));
}

void CheckValueArgument(const QString& text)
{
  const std::optional<double> parsed = ParseNumber(text);
  const bool acceptable = parsed && *parsed <= 100.0 && !text.contains(u'-');
  const std::optional<double> value = ValueArgument(text);
  FUZZ_CHECK(value.has_value() == acceptable, fuzz::Shown(text));
  if (value)
    FUZZ_CHECK(*value >= 0.0 && *value <= 100.0 && SameDouble(*value, *parsed), fuzz::Shown(text));
}

void CheckChoice(const QString& text, int count)
{
  const std::optional<double> parsed = ParseNumber(text);
  const double wanted = parsed ? std::nearbyint(*parsed - 1.0) : -1.0;
  const bool acceptable = parsed && wanted >= 0.0 && wanted < static_cast<double>(count);
  const std::optional<int> index = ChoiceIndex(text, count);
  FUZZ_CHECK(index.has_value() == acceptable, fuzz::Shown(text) + " of " + std::to_string(count));
  if (index)
    FUZZ_CHECK(*index >= 0 && *index < count && *index == static_cast<int>(wanted), fuzz::Shown(text));
}

} // namespace

TUNZEL_FUZZ_TARGET(arguments)(const std::uint8_t* data, std::size_t size)
{
  fuzz::Input in(data, size);
  const int count = static_cast<int>(in.Below(40000));
  const char16_t letter = static_cast<char16_t>(in.Byte() % 4 == 0 ? in.Byte() : u"yrlphdf"[in.Below(7)]);
  const int offset = 1 + static_cast<int>(in.Below(4));
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i)
    bits = bits << 8 | in.Byte();
  double raw = 0.0;
  std::memcpy(&raw, &bits, sizeof raw);
  const QString text = in.Text(4096);

  for (const Command& row : CommandTable())
    if (row.letter != 0)
      CheckArgument(text, row.letter, row.offset);
  CheckArgument(text, letter, offset);
  CheckMatches(text);
  CheckNumber(text);
  CheckValueArgument(text);
  CheckChoice(text, count);
  CheckRounding(raw);
  if (const std::optional<double> value = ParseNumber(text))
    CheckRounding(*value);
  return 0;
}
