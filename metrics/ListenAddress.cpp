#include "metrics/ListenAddress.h"

#include <QStringList>

namespace quorvel
{

namespace
{

bool readNumber(const QString &text, int max, int &out)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    out = text.toInt();
    return out <= max;
}

// Four decimal parts of 0 to 255, as the HTTP server reads them (no octal, no short forms).
bool readIpv4(const QString &text, QString &dotted)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    QStringList clean;
    for (const QString &p : parts) {
        int v = 0;
        if (p.size() > 3 || !readNumber(p, 255, v))
            return false;
        clean << QString::number(v);
    }
    dotted = clean.join(u'.');
    return true;
}

} // namespace

bool parseListenAddress(const QString &text, ListenAddress &out, QString *error)
{
    const QString t = text.trimmed();
    const qsizetype colon = t.lastIndexOf(u':');
    const QString hostText = colon < 0 ? QString() : t.left(colon);
    const QString portText = colon < 0 ? t : t.mid(colon + 1);
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("メトリクスの待ち受けアドレス「%1」は使えません（%2）。")
                         .arg(text, why);
        return false;
    };
    int port = 0;
    if (!readNumber(portText, 65535, port))
        return fail(QStringLiteral("ポートは 0～65535 の数字で書いてください"));
    QString host;
    if (colon < 0 || hostText.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        host = QStringLiteral("127.0.0.1");
    else if (!readIpv4(hostText, host))
        return fail(QStringLiteral("アドレスは 127.0.0.1 のような IPv4 アドレスで書いてください"));
    out.host = host;
    out.port = uint16_t(port);
    return true;
}

} // namespace quorvel
