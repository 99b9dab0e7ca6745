#pragma once

#include <QStringView>
#include <cstdint>
#include <optional>

namespace quorvel
{

// The one reader of number text used wherever typed or stored text becomes a number:
// blanks around the number, one leading sign, decimal digits (leading zeros never mean
// octal), an optional exponent (E or e, optional sign, digits). With allowFraction a
// decimal fraction with a full stop is admitted as well. Digit groups, currency signs,
// trailing signs, parentheses and radix prefixes are not number text. Parts longer than
// kMaxNumberTextLength characters are rejected.
inline constexpr int kMaxNumberTextLength = 32767;
std::optional<double> readNumberText(QStringView text, bool allowFraction = false);

// Round half to even, as whole-number conversions of number text do.
double roundHalfEven(double value);

// Reads a dotted IPv4 address text the way the address check reads it: exactly three full
// stops, four parts of number text, each of which must also be a whole number from 0 to 255
// (the probe needs a real address); the result is in host byte order.
std::optional<uint32_t> readDottedAddress(QStringView text);

// Splits on the full stop; true and the four parts when there are exactly three.
bool splitFourParts(QStringView text, QStringView parts[4]);

} // namespace quorvel
