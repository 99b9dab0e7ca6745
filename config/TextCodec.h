#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel
{

enum class TextEncoding { Utf8, Cp932 };

// The text of a configuration file, or where reading it as text failed.
struct DecodedText {
    bool ok = false;
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
    // When not ok: the byte offset (from 0) and the line (from 1) at which the reading
    // that got further stopped.
    qsizetype stopOffset = 0;
    int stopLine = 1;
};

// Configuration files are written in UTF-8. A file is read as UTF-8 when all of it is
// valid UTF-8 (with or without a byte order mark); otherwise as Shift-JIS (CP932, the
// encoding of the earlier Windows version) when all of it is valid CP932 and it has no
// UTF-8 byte order mark; otherwise it is not text this program wrote, and nothing is
// guessed.
DecodedText decodeConfigText(const QByteArray &bytes);
QByteArray encodeConfigText(const QString &text);

// Length of the longest prefix that is valid in the encoding; bytes.size() when all is.
// A UTF-8 byte order mark at the start counts as valid UTF-8.
qsizetype validUtf8Prefix(const QByteArray &bytes);
qsizetype validCp932Prefix(const QByteArray &bytes);

// Line (from 1) of the byte at offset: CR LF, a lone CR and a lone LF each end a line.
int lineOfOffset(const QByteArray &bytes, qsizetype offset);

} // namespace quorvel
