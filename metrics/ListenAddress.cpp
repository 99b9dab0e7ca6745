/*
 * Turns settings text into a listening address and a list of source networks, and tests connecting
 * hosts against that list. Both parsers use the same strict readers, which check the characters
 * before Qt converts them, so that looser spellings Qt might take do not get through. Addresses
 * are kept in normalised form, so different spellings of one address give the same text. The
 * caller's object is written only after the whole text has been read; a failure leaves it as it
 * was.
 */
#include "metrics/ListenAddress.h"

#include <QRegularExpression>
#include <QStringList>

namespace quorvel
{

namespace
{

bool readNumber(const QString &text, int max, int &out)
{
    // Five digits cannot overflow an int, and 65535 needs no more: "99999" converts and then fails
    // the test against max. Note that out is already written in that case.
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    out = text.toInt();
    return out <= max;
}

// Four decimal parts of 0 to 255 (no octal, no short forms).
bool readIpv4(const QString &text, QString &dotted)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    QStringList clean;
    for (const QString &p : parts) {
        int v = 0;
        // Leading zeros are read as decimal and dropped: "010" becomes 10 and is given back as
        // "10", which no later reader can take for octal.
        if (p.size() > 3 || !readNumber(p, 255, v))
            return false;
        clean << QString::number(v);
    }
    dotted = clean.join(u'.');
    return true;
}

// An IPv6 address in its usual forms, without a zone; given back in its short form.
bool readIpv6(const QString &text, QString &shortForm)
{
    if (text.isEmpty() || text.contains(u'%'))
        return false;
    // Dots are let through for forms with an IPv4 tail, such as ::ffff:10.0.0.5.
    for (QChar c : text)
        if (!(c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':' ||
              c == u'.'))
            return false;
    QHostAddress a;
    if (!a.setAddress(text) || a.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    shortForm = a.toString();
    return true;
}

} // namespace

bool parseListenAddress(const QString &text, ListenAddress &out, QString *error)
{
    const QString t = text.trimmed();
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("メトリクスの待ち受けアドレス「%1」は使えません（%2）。")
                         .arg(text, why);
        return false;
    };
    QString hostText, portText;
    bool bracketed = false;
    if (t.startsWith(u'[')) {
        // For "[::1]:9871" close is 4, so the host is the 3 characters from 1, "::1", and the port
        // starts at 6. A bracket not followed by a colon fails, as a port is required here.
        const qsizetype close = t.indexOf(u']');
        if (close < 0 || t.mid(close + 1, 1) != u':')
            return fail(QStringLiteral("IPv6 アドレスは [::1]:9871 のように書いてください"));
        hostText = t.mid(1, close - 1);
        portText = t.mid(close + 2);
        bracketed = true;
    } else {
        const qsizetype colon = t.lastIndexOf(u':');
        // With two or more colons and no brackets, as in "::1:9871", nothing tells where the
        // address ends and the port begins.
        if (colon >= 0 && t.indexOf(u':') != colon)
            return fail(QStringLiteral("IPv6 アドレスは [::1]:9871 のように [ ] で囲んでください"));
        // ":9871" leaves the host empty and fails as an IPv4 address further down; only a text
        // without a colon gets the default host.
        hostText = colon < 0 ? QString() : t.left(colon);
        portText = colon < 0 ? t : t.mid(colon + 1);
        if (colon < 0)
            hostText = QStringLiteral("localhost");
    }
    int port = 0;
    if (!readNumber(portText, 65535, port))
        return fail(QStringLiteral("ポートは 0～65535 の数字で書いてください"));
    QString host;
    if (bracketed) {
        if (!readIpv6(hostText, host))
            return fail(QStringLiteral("[ ] の中は ::1 のような IPv6 アドレスで書いてください"));
    } else if (hostText.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        // A fixed address instead of a name look-up, so the result does not depend on the
        // machine's hosts file.
        host = QStringLiteral("127.0.0.1");
    } else if (!readIpv4(hostText, host)) {
        return fail(QStringLiteral("アドレスは 127.0.0.1 のような IPv4 アドレスで書くか、[::1] の"
                                   "ように IPv6 アドレスを [ ] で囲んでください"));
    }
    out.host = host;
    out.port = uint16_t(port);
    return true;
}

bool SourceNetworks::allows(const QHostAddress &source) const
{
    if (m_nets.isEmpty())
        return true;
    QHostAddress a = source;
    bool mapped = false;
    const quint32 v4 = source.toIPv4Address(&mapped);
    if (mapped)
        a = QHostAddress(v4);
    for (const auto &net : m_nets)
        if (a.isInSubnet(net.first, net.second))
            return true;
    return false;
}

QString SourceNetworks::text() const
{
    QStringList out;
    for (const auto &net : m_nets) {
        const bool host = net.second == (net.first.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128);
        out << (host ? net.first.toString() : net.first.toString() + u'/' + QString::number(net.second));
    }
    return out.join(QStringLiteral(", "));
}

bool parseSourceNetworks(const QString &text, SourceNetworks &out, QString *error)
{
    SourceNetworks nets;
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    // Blank text has no entries and succeeds with an empty list, which lifts the limit on sources.
    for (const QString &entry : text.split(separators, Qt::SkipEmptyParts)) {
        auto fail = [&] {
            if (error)
                *error = QStringLiteral("メトリクスを読んでよいネットワーク「%1」は使えません（"
                                        "192.168.1.0/24 や 10.0.0.5、fd00::/8 のように書いて"
                                        "ください）。")
                             .arg(entry);
            return false;
        };
        const qsizetype slash = entry.indexOf(u'/');
        const QString addressText = slash < 0 ? entry : entry.left(slash);
        QString clean;
        if (!readIpv4(addressText, clean) && !readIpv6(addressText, clean))
            return fail();
        const QHostAddress address(clean);
        const int bits = address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
        // An address without a slash keeps the full length and so matches one host only.
        int prefix = bits;
        // The limit follows the address family: /33 fails for IPv4 but is fine for IPv6. A slash
        // with nothing after it fails too.
        if (slash >= 0 && (!readNumber(entry.mid(slash + 1), bits, prefix)))
            return fail();
        // The network itself: host bits written out are let go.
        const QPair<QHostAddress, int> net =
            QHostAddress::parseSubnet(address.toString() + u'/' + QString::number(prefix));
        if (net.second < 0)
            return fail();
        nets.m_nets << net;
    }
    out = nets;
    return true;
}

} // namespace quorvel
