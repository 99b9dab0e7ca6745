#pragma once

#include "config/TextCodec.h"

#include <QStringDecoder>

namespace quorvel
{

// Decodes input as the readers do and traps when the scan and Qt's decoders disagree:
// a valid prefix must decode cleanly, and the UTF-8 verdict must be Qt's.
inline DecodedText checkedDecode(const QByteArray &bytes)
{
    auto decodes = [](const char *codec, const QByteArray &b) {
        QStringDecoder d(codec, QStringDecoder::Flag::Stateless);
        const QString text = d.decode(b); // decoding happens on conversion
        return !d.hasError();
    };
    const qsizetype utf8 = validUtf8Prefix(bytes);
    const qsizetype cp932 = validCp932Prefix(bytes);
    if (decodes("UTF-8", bytes) != (utf8 == bytes.size()) || !decodes("UTF-8", bytes.left(utf8)) ||
        !decodes("Shift_JIS", bytes.left(cp932)))
        __builtin_trap();
    const DecodedText d = decodeConfigText(bytes);
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    if (d.ok != (utf8 == bytes.size() || (!bom && cp932 == bytes.size())))
        __builtin_trap();
    if (d.ok && d.encoding == TextEncoding::Utf8 && d.text.toUtf8() != (bom ? bytes.mid(3) : bytes))
        __builtin_trap(); // UTF-8 text is taken exactly as it stands
    if (!d.ok && (d.stopOffset < 0 || d.stopOffset >= bytes.size() ||
                  d.stopOffset != qMax(utf8, bom ? 0 : cp932) || d.stopLine < 1 ||
                  d.stopLine > bytes.count('\n') + bytes.count('\r') + 1))
        __builtin_trap();
    return d;
}

} // namespace quorvel
