#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel
{

// Configuration files are written in UTF-8. Bytes that are not valid UTF-8 are read as
// Shift-JIS (CP932), the encoding the earlier Windows version wrote.
QString decodeConfigText(const QByteArray &bytes);
QByteArray encodeConfigText(const QString &text);

} // namespace quorvel
