/*
 * Checks how typed text becomes a number and how numbers are rounded, by tables of input and
 * expected result. ParseNumber has one parameterised test per row, while the tests of
 * RoundHalfEven, ValueArgument and ChoiceIndex loop over local tables and print the failing input.
 * The last two add limits to the parsing, so a row there can hold a well-formed number and still
 * expect nullopt.
 */
#include "text/Numbers.h"

#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct NumberCase {
  const char16_t* text;
  std::optional<double> value;
};

class ParseNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumberTest, ReadsOnlyPlainDecimalNumbers)
{
  const NumberCase& c = GetParam();
  const std::optional<double> value = ParseNumber(QString::fromUtf16(c.text));
  // Stops the test when only one side has a value, so that the dereference of `value` below never
  // meets an empty optional.
  ASSERT_EQ(value.has_value(), c.value.has_value());
  if (c.value) {
    EXPECT_EQ(*value, *c.value);
  }
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// Size alone never makes a number invalid: 1e400 becomes infinity and 1e-400 becomes 0. A zero
// before the exponent stays 0 however large the exponent is. Spaces and tabs around the number are
// accepted, but a line feed, a no-break space, digits from other scripts, a comma and a blank
// after the sign give nullopt.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseNumberTest,
    testing::Values(
        NumberCase{u"50", 50.0}, NumberCase{u" 50", 50.0}, NumberCase{u"50  ", 50.0}, NumberCase{u"\t 7 \t", 7.0},
        NumberCase{u"+3", 3.0}, NumberCase{u"-3", -3.0}, NumberCase{u"50.5", 50.5}, NumberCase{u"5.", 5.0},
        NumberCase{u".5", 0.5}, NumberCase{u"-.25", -0.25}, NumberCase{u"007", 7.0}, NumberCase{u"1e2", 100.0},
        NumberCase{u"1E+2", 100.0}, NumberCase{u"25e-1", 2.5}, NumberCase{u".5e1", 5.0}, NumberCase{u"1e400", kInf},
        NumberCase{u"-1e400", -kInf}, NumberCase{u"1e-400", 0.0}, NumberCase{u"0e99999999999999999999", 0.0},
        NumberCase{u"1e99999999999999999999", kInf},
        NumberCase{u"0.000000000000000000000000000001e-99999999999999999999", 0.0}, NumberCase{u"", std::nullopt},
        NumberCase{u"   ", std::nullopt}, NumberCase{u".", std::nullopt}, NumberCase{u"-", std::nullopt},
        NumberCase{u"+-1", std::nullopt}, NumberCase{u"- 1", std::nullopt}, NumberCase{u"1.2.3", std::nullopt},
        NumberCase{u"1e", std::nullopt}, NumberCase{u"1e+", std::nullopt}, NumberCase{u"e5", std::nullopt},
        NumberCase{u"1 2", std::nullopt}, NumberCase{u"1,5", std::nullopt}, NumberCase{u"1,000", std::nullopt},
        NumberCase{u"0x10", std::nullopt}, NumberCase{u"inf", std::nullopt}, NumberCase{u"nan", std::nullopt},
        NumberCase{u"two", std::nullopt}, NumberCase{u"VOL 50", std::nullopt}, NumberCase{u"5%", std::nullopt},
        NumberCase{u"\n5", std::nullopt}, NumberCase{u"\u0665", std::nullopt}, NumberCase{u"\uFF15", std::nullopt},
        NumberCase{u"5\u00A0", std::nullopt}));

TEST(ParseNumberLong, FourHundredDigitsAreANumber)
{
  // Nearly 1e400, beyond the largest double (about 1.8e308), so the result is infinity rather than
  // nullopt.
  const QString nines(400, QLatin1Char('9'));
  EXPECT_EQ(ParseNumber(nines), kInf);
  // This is 1e-399, smaller than the smallest positive double (about 4.9e-324), so it becomes 0.
  const QString one = QStringLiteral("0.") + QString(398, QLatin1Char('0')) + QLatin1Char('1');
  EXPECT_EQ(ParseNumber(one), 0.0);
  // 303 digits, but the leading zeros add nothing to the value: length must not be taken for size.
  const QString hundred = QString(300, QLatin1Char('0')) + QStringLiteral("100");
  EXPECT_EQ(ParseNumber(hundred), 100.0);
}

TEST(RoundHalfEvenTest, HalvesGoToTheEvenNeighbour)
{
  // A tie goes to the even side: -1237.5 to -1238, -1262.5 to -1262. 4503599627370497 is 2^52 + 1,
  // where doubles are one apart; adding 0.5 and cutting would give the next even number instead.
  // -0.5 may come back as -0.0, which compares equal to 0.0.
  const struct {
    double in, out;
  } cases[] = {{0.5, 0.0},         {1.5, 2.0},    {2.5, 2.0},    {3.5, 4.0},
               {-0.5, 0.0},        {-1.5, -2.0},  {-2.5, -2.0},  {-1237.5, -1238.0},
               {-1262.5, -1262.0}, {0.4999, 0.0}, {0.5001, 1.0}, {2.4, 2.0},
               {2.6, 3.0},         {-2.6, -3.0},  {7.0, 7.0},    {4503599627370497.0, 4503599627370497.0},
               {1e300, 1e300}};
  for (const auto& c : cases)
    EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
  EXPECT_EQ(RoundHalfEven(kInf), kInf);
  // NaN is unequal even to itself, so EXPECT_EQ could not check this.
  EXPECT_TRUE(std::isnan(RoundHalfEven(std::numeric_limits<double>::quiet_NaN())));
}

TEST(ValueArgumentTest, AcceptsNumbersUpToHundredWithoutMinus)
{
  // The limit applies to the number as typed, before any rounding: 100.4 is refused although it
  // would round to 100. A minus is refused wherever it stands, also in "-0" and in the exponent of
  // "1e-1", whose values lie within the range.
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {{"50", 50.0},
               {" 50", 50.0},
               {"  50", 50.0},
               {"50.5", 50.5},
               {"0", 0.0},
               {"100", 100.0},
               {"+100", 100.0},
               {"1e2", 100.0},
               {"100.0000001", std::nullopt},
               {"101", std::nullopt},
               {"1e3", std::nullopt},
               {"-5", std::nullopt},
               {"-0", std::nullopt},
               {"1e-1", std::nullopt},
               {"abc", std::nullopt},
               {"", std::nullopt},
               {"VOL 50", std::nullopt},
               {"ume 50", std::nullopt},
               {"1e400", std::nullopt},
               {"99.5", 99.5},
               {"100.4", std::nullopt}};
  for (const auto& c : cases)
    EXPECT_EQ(ValueArgument(QString::fromLatin1(c.text)), c.value) << c.text;
  EXPECT_EQ(ValueArgument(QString(400, QLatin1Char('9'))), std::nullopt);
}

TEST(ChoiceIndexTest, NumbersTheEntriesFromOne)
{
  // The rows fit taking 1 away first and rounding half to even afterwards. "1.5" gives 0.5 and so
  // index 0, "2.5" gives 1.5 and so index 2, and "0.5" gives -0.5 and so index 0. Rounding first
  // would turn "1.5" into entry 2, index 1. The result must then lie in 0 to 2 for three entries:
  // "3.6" gives 2.6, rounds to 3 and is refused.
  const struct {
    const char* text;
    std::optional<int> index;
  } cases[] = {{"1", 0},
               {"2", 1},
               {"3", 2},
               {" 2 ", 1},
               {"1.5", 0},
               {"2.5", 2},
               {"3.4", 2},
               {"0.6", 0},
               {"3.5", 2},
               {"3.6", std::nullopt},
               {"4.5", std::nullopt},
               {"0.5", 0},
               {"0.4", std::nullopt},
               {"0", std::nullopt},
               {"4", std::nullopt},
               {"-1", std::nullopt},
               {"two", std::nullopt},
               {"", std::nullopt},
               {"PLAY 2", std::nullopt},
               {"1e400", std::nullopt},
               {"-1e400", std::nullopt},
               {"2e9", std::nullopt},
               {"2e0", 1}};
  for (const auto& c : cases)
    EXPECT_EQ(ChoiceIndex(QString::fromLatin1(c.text), 3), c.index) << c.text;
  // With no entries, even the first number chooses nothing.
  EXPECT_EQ(ChoiceIndex(QStringLiteral("1"), 0), std::nullopt);
  EXPECT_EQ(ChoiceIndex(QString(400, QLatin1Char('9')), 3), std::nullopt);
}

} // namespace
