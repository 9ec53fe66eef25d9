#include "text/Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

/** An exponent beyond this moves any digit string far outside the range of a double. */
constexpr long kExponentCap = 100000;

/**
 * The shape of a number, as checked by ParseNumber, and what it takes to tell an overflow from an
 * underflow when the value lies outside the range of a double.
 */
struct Shape {
  std::string ascii; // the number without blanks and without a "+" sign
  bool negative = false;
  long leadingDigitPower = 0; // the power of ten of the first non-zero digit
  bool allZero = true;
};

/** The text of a number being read, from `p` to `end`. */
struct Cursor {
  const char16_t* p;
  const char16_t* end;

  bool AtEnd() const { return p == end; }
  bool At(char16_t c) const { return p != end && *p == c; }
  bool AtDigit() const { return p != end && IsDigit(*p); }
};

/** `text` without the blanks around it. */
Cursor Trimmed(const QString& text)
{
  Cursor in{reinterpret_cast<const char16_t*>(text.utf16()), nullptr};
  in.end = in.p + text.size();
  while (!in.AtEnd() && IsBlank(*in.p))
    ++in.p;
  while (in.end != in.p && IsBlank(in.end[-1]))
    --in.end;
  return in;
}

/** A "+" or "-" at the cursor, read into `shape`. */
void ReadSign(Cursor& in, Shape& shape)
{
  if (!in.At(u'+') && !in.At(u'-'))
    return;
  shape.negative = *in.p == u'-';
  if (shape.negative)
    shape.ascii += '-';
  ++in.p;
}

/** What the digits of the part before the exponent say about the number's size. */
struct MantissaDigits {
  long integer = 0;            // before the point
  long beforeFirstNonZero = 0; // leading zeros, on both sides of the point
  long all = 0;
};

/** The digits at the cursor with at most one point among them, read into `shape`. */
MantissaDigits ReadMantissa(Cursor& in, Shape& shape)
{
  MantissaDigits digits;
  bool point = false;
  for (; in.AtDigit() || (in.At(u'.') && !point); ++in.p) {
    shape.ascii += static_cast<char>(*in.p);
    if (*in.p == u'.') {
      point = true;
      continue;
    }
    ++digits.all;
    if (!point)
      ++digits.integer;
    if (shape.allZero && *in.p != u'0')
      shape.allZero = false;
    else if (shape.allZero)
      ++digits.beforeFirstNonZero;
  }
  return digits;
}

/**
 * The exponent at the cursor ("e" or "E", a sign, digits), read into `ascii`, its size capped near
 * kExponentCap: 0 when no exponent starts there, nothing when its digits are missing.
 */
std::optional<long> ReadExponent(Cursor& in, std::string& ascii)
{
  if (!in.At(u'e') && !in.At(u'E'))
    return 0;
  ascii += 'e';
  ++in.p;
  bool negative = false;
  if (in.At(u'+') || in.At(u'-')) {
    negative = *in.p == u'-';
    ascii += static_cast<char>(*in.p);
    ++in.p;
  }
  if (!in.AtDigit())
    return std::nullopt;
  long exponent = 0;
  for (; in.AtDigit(); ++in.p) {
    ascii += static_cast<char>(*in.p);
    if (exponent < kExponentCap)
      exponent = exponent * 10 + (*in.p - u'0');
  }
  return negative ? -exponent : exponent;
}

std::optional<Shape> CheckShape(const QString& text)
{
  Cursor in = Trimmed(text);
  Shape shape;
  ReadSign(in, shape);
  const MantissaDigits digits = ReadMantissa(in, shape);
  if (digits.all == 0)
    return std::nullopt;
  const std::optional<long> exponent = ReadExponent(in, shape.ascii);
  if (!exponent || !in.AtEnd())
    return std::nullopt;
  shape.leadingDigitPower = digits.integer - 1 - digits.beforeFirstNonZero + *exponent;
  return shape;
}

} // namespace

std::optional<double> ParseNumber(const QString& text)
{
  const std::optional<Shape> shape = CheckShape(text);
  if (!shape)
    return std::nullopt;
  const std::string& ascii = shape->ascii;
  double value = 0.0;
  const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  if (error == std::errc::result_out_of_range) {
    // from_chars leaves the value alone when it is out of range; the shape tells which way.
    const double magnitude =
        !shape->allZero && shape->leadingDigitPower > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return shape->negative ? -magnitude : magnitude;
  }
  if (error != std::errc() || end != ascii.data() + ascii.size())
    return std::nullopt;
  return value;
}

double RoundHalfEven(double value)
{
  if (!std::isfinite(value))
    return value;
  const double below = std::floor(value);
  const double fraction = value - below;
  if (fraction < 0.5)
    return below;
  if (fraction > 0.5)
    return below + 1.0;
  return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

std::optional<double> ValueArgument(const QString& argument)
{
  const std::optional<double> value = ParseNumber(argument);
  if (!value || !(*value <= 100.0) || argument.contains(QLatin1Char('-')))
    return std::nullopt;
  return value;
}

std::optional<int> ChoiceIndex(const QString& argument, int count)
{
  const std::optional<double> value = ParseNumber(argument);
  if (!value)
    return std::nullopt;
  const double index = RoundHalfEven(*value - 1.0);
  if (!(index >= 0.0 && index <= static_cast<double>(count) - 1.0))
    return std::nullopt;
  return static_cast<int>(index);
}
