#include "config/TextCodec.h"

#include <QStringDecoder>

namespace quorvel
{

QString decodeConfigText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder sjis("Shift_JIS", QStringDecoder::Flag::Stateless);
    return sjis.decode(bytes);
}

QByteArray encodeConfigText(const QString &text)
{
    return text.toUtf8();
}

} // namespace quorvel
