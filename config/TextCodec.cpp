#include "config/TextCodec.h"

#include <QStringDecoder>

#include <bitset>

namespace quorvel
{

namespace
{

const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);

bool isCp932Lead(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool isCp932Trail(unsigned char b)
{
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// Which double-byte codes the decoder maps to a character: the code table has gaps
// (unassigned rows and cells) that the structure of lead and trail bytes cannot tell.
// Taken from the decoder itself, so that the scan and the decoding always agree.
const std::bitset<0x10000> &cp932Pairs()
{
    static const std::bitset<0x10000> table = [] {
        std::bitset<0x10000> t;
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isCp932Lead(uchar(lead)))
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (!isCp932Trail(uchar(trail)))
                    continue;
                const char pair[2] = {char(lead), char(trail)};
                QStringDecoder d("Shift_JIS", QStringDecoder::Flag::Stateless);
                const QString s = d.decode(QByteArrayView(pair, 2));
                if (!d.hasError() && s.size() >= 1 && !s.contains(QChar::ReplacementCharacter))
                    t.set(size_t(lead << 8 | trail));
            }
        }
        return t;
    }();
    return table;
}

} // namespace

qsizetype validUtf8Prefix(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = bytes.startsWith(kUtf8Bom) ? 3 : 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        // Well-formed sequences only: no overlong forms, no surrogates, nothing above
        // U+10FFFF. lo and hi bound the second byte.
        int length;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        } else {
            return i;
        }
        if (n - i < length || p[i + 1] < lo || p[i + 1] > hi)
            return i;
        for (int k = 2; k < length; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return i;
        i += length;
    }
    return n;
}

qsizetype validCp932Prefix(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    const auto &pairs = cp932Pairs();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) { // ASCII, half-width katakana
            ++i;
            continue;
        }
        if (!isCp932Lead(b) || i + 1 >= n || !pairs.test(size_t(b << 8 | p[i + 1])))
            return i;
        i += 2;
    }
    return n;
}

int lineOfOffset(const QByteArray &bytes, qsizetype offset)
{
    int line = 1;
    const qsizetype end = qMin(offset, bytes.size());
    for (qsizetype i = 0; i < end; ++i) {
        if (bytes[i] == '\n' ||
            (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
            ++line;
    }
    return line;
}

DecodedText decodeConfigText(const QByteArray &bytes)
{
    DecodedText r;
    const qsizetype utf8 = validUtf8Prefix(bytes);
    if (utf8 == bytes.size()) {
        QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        r.text = d.decode(bytes); // the byte order mark is dropped
        r.ok = true;
        return r;
    }
    // A UTF-8 byte order mark says what the file was meant to be.
    const qsizetype cp932 = bytes.startsWith(kUtf8Bom) ? 0 : validCp932Prefix(bytes);
    if (cp932 == bytes.size()) {
        QStringDecoder d("Shift_JIS", QStringDecoder::Flag::Stateless);
        r.text = d.decode(bytes);
        r.encoding = TextEncoding::Cp932;
        r.ok = true;
        return r;
    }
    r.encoding = cp932 > utf8 ? TextEncoding::Cp932 : TextEncoding::Utf8;
    r.stopOffset = qMax(utf8, cp932);
    r.stopLine = lineOfOffset(bytes, r.stopOffset);
    return r;
}

QByteArray encodeConfigText(const QString &text)
{
    return text.toUtf8();
}

} // namespace quorvel
