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
  std::string ascii;          // the number without blanks and without a "+" sign
  bool negative = false;
  long leadingDigitPower = 0; // the power of ten of the first non-zero digit
  bool allZero = true;
};

std::optional<Shape> CheckShape(const QString& text)
{
  const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
  const char16_t* end = p + text.size();
  while (p != end && IsBlank(*p))
    ++p;
  while (end != p && IsBlank(end[-1]))
    --end;

  Shape shape;
  if (p != end && (*p == u'+' || *p == u'-')) {
    shape.negative = *p == u'-';
    if (shape.negative)
      shape.ascii += '-';
    ++p;
  }

  long integerDigits = 0;
  long digitsBeforeFirstNonZero = 0;
  long digits = 0;
  bool point = false;
  for (; p != end && (IsDigit(*p) || (*p == u'.' && !point)); ++p) {
    if (*p == u'.') {
      point = true;
    } else {
      ++digits;
      if (!point)
        ++integerDigits;
      if (shape.allZero && *p != u'0')
        shape.allZero = false;
      else if (shape.allZero)
        ++digitsBeforeFirstNonZero;
    }
    shape.ascii += static_cast<char>(*p);
  }
  if (digits == 0)
    return std::nullopt;

  long exponent = 0;
  if (p != end && (*p == u'e' || *p == u'E')) {
    shape.ascii += 'e';
    ++p;
    bool negativeExponent = false;
    if (p != end && (*p == u'+' || *p == u'-')) {
      negativeExponent = *p == u'-';
      shape.ascii += static_cast<char>(*p);
      ++p;
    }
    if (p == end || !IsDigit(*p))
      return std::nullopt;
    for (; p != end && IsDigit(*p); ++p) {
      shape.ascii += static_cast<char>(*p);
      if (exponent < kExponentCap)
        exponent = exponent * 10 + (*p - u'0');
    }
    if (negativeExponent)
      exponent = -exponent;
  }
  if (p != end)
    return std::nullopt;

  shape.leadingDigitPower = integerDigits - 1 - digitsBeforeFirstNonZero + exponent;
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
