#pragma once

#include <QString>

#include <cstdint>
#include <optional>

/**
 * The value of a numeric text: optional blanks, an optional sign, decimal digits with at most one
 * decimal point (at least one digit), an optional exponent, optional blanks. Nothing else counts:
 * no hexadecimal, no thousands separators, no "inf" or "nan". A value too large for a double is
 * infinite.
 */
std::optional<double> ParseNumber(const QString& text);

/** Rounds to the nearest whole number, a half going to the even neighbour. */
double RoundHalfEven(double value);

/**
 * The value argument of ".vol" and ".jump": accepted when it is numeric, not greater than 100 and
 * holds no "-" anywhere. Returns the value when accepted.
 */
std::optional<double> ValueArgument(const QString& argument);

/**
 * A choice typed in selection mode: a number whose value minus one, rounded half to even, is an
 * index from 0 to count - 1. Returns that index.
 */
std::optional<int> ChoiceIndex(const QString& argument, int count);
