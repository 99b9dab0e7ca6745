/*
 * Reads numbers and dotted IPv4 addresses from text by one strict grammar. readNumberText() walks
 * the text once, copying accepted characters into an ASCII buffer, and converts that buffer only
 * when nothing is left over. readDottedAddress() builds on it, after splitFourParts() has cut the
 * text at its full stops. Failure is reported as an empty optional or false, never as a number.
 */
#include "core/NumberText.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace quorvel
{

namespace
{
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
} // namespace

std::optional<double> readNumberText(QStringView text, bool allowFraction)
{
    if (text.size() > kMaxNumberTextLength)
        return std::nullopt;
    qsizetype i = 0, n = text.size();
    while (i < n && isBlank(text[i]))
        ++i;
    while (n > i && isBlank(text[n - 1]))
        --n;
    std::string ascii;
    ascii.reserve(size_t(n - i) + 1);
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        ascii.push_back(char(text[i].unicode()));
        ++i;
    }
    int digits = 0;
    while (i < n && isDigit(text[i])) {
        ascii.push_back(char(text[i].unicode()));
        ++i;
        ++digits;
    }
    if (allowFraction && i < n && text[i] == u'.') {
        ascii.push_back('.');
        ++i;
        while (i < n && isDigit(text[i])) {
            ascii.push_back(char(text[i].unicode()));
            ++i;
            ++digits;
        }
    }
    // Digits on both sides of the full stop count together, so with allowFraction ".5" and "5."
    // pass, while "." or a lone sign does not.
    if (digits == 0)
        return std::nullopt;
    if (i < n && (text[i] == u'E' || text[i] == u'e')) {
        ascii.push_back('e');
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            ascii.push_back(char(text[i].unicode()));
            ++i;
        }
        int expDigits = 0;
        while (i < n && isDigit(text[i])) {
            ascii.push_back(char(text[i].unicode()));
            ++i;
            ++expDigits;
        }
        // An exponent mark needs digits of its own: "1E" and "1E+" are refused.
        if (expDigits == 0)
            return std::nullopt;
    }
    // Anything unread makes the whole text invalid, such as "1 2", or "1.5" without allowFraction.
    if (i != n)
        return std::nullopt;
    const double value = std::strtod(ascii.c_str(), nullptr);
    // A well-formed text can still overflow: "1E999" becomes infinity and is refused.
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

double roundHalfEven(double value)
{
    // Relies on the default rounding mode, to nearest even: 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(value);
}

bool splitFourParts(QStringView text, QStringView parts[4])
{
    qsizetype start = 0;
    for (int k = 0; k < 4; ++k) {
        const qsizetype dot = text.indexOf(u'.', start);
        if (k < 3) {
            if (dot < 0)
                return false;
            parts[k] = text.mid(start, dot - start);
            start = dot + 1;
        } else {
            // A fourth full stop means too many parts. Parts may be empty here; readNumberText()
            // refuses those later.
            if (dot >= 0)
                return false;
            parts[k] = text.mid(start);
        }
    }
    return true;
}

std::optional<uint32_t> readDottedAddress(QStringView text)
{
    QStringView parts[4];
    if (!splitFourParts(text, parts))
        return std::nullopt;
    uint32_t address = 0;
    for (const QStringView &part : parts) {
        const auto value = readNumberText(part);
        // Tests the value, not the spelling: "1E2" is accepted as 100, while "1E-1" is refused as
        // a fraction.
        if (!value || *value < 0 || *value > 255 || *value != std::floor(*value))
            return std::nullopt;
        address = (address << 8) | uint32_t(*value);
    }
    return address;
}

} // namespace quorvel
