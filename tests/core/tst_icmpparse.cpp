/*
 * Feeds hand-built packets to the ICMP reply parsers and checks the request builder, the TTL
 * fallback and the reading of dotted addresses. The helpers assemble IPv4 headers, ICMP messages
 * and errors that quote an earlier request, and the table rows depart in different ways from what
 * kExpected describes. The bytes go straight to the parsers, so the tests open no socket
 * themselves.
 */
#include "core/IcmpProber.h"
#include "core/NumberText.h"

#include <QTest>

using namespace quorvel;

// Lets QTest carry IcmpMatch through addColumn and QFETCH; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(quorvel::IcmpMatch)

namespace
{

const EchoExpectation kExpected{0x7F000005, 0x1234, 0x0042};

// Length is counted in 32-bit words: 5 gives 20 bytes and a first byte of 0x45, 7 adds 8 zero
// bytes of options. Total length and checksum stay zero, so a matching row also shows that the
// parser does not depend on them.
QByteArray ipHeader(uint32_t src, uint32_t dst, int ihlWords = 5)
{
    QByteArray h(ihlWords * 4, '\0');
    h[0] = char(0x40 | ihlWords);
    h[8] = 64;
    h[9] = 1; // ICMP
    for (int k = 0; k < 4; ++k) {
        h[12 + k] = char(src >> (24 - 8 * k));
        h[16 + k] = char(dst >> (24 - 8 * k));
    }
    return h;
}

QByteArray icmp(uint8_t type, uint16_t id, uint16_t seq)
{
    QByteArray m(8, '\0');
    m[0] = char(type);
    m[4] = char(id >> 8);
    m[5] = char(id);
    m[6] = char(seq >> 8);
    m[7] = char(seq);
    return m + QByteArray("Echo data");
}

QByteArray errorQuoting(uint8_t type, uint32_t router, uint32_t dst, uint16_t id, uint16_t seq)
{
    QByteArray e(8, '\0');
    e[0] = char(type);
    // An ICMP error quotes the IP header of the packet that caused it plus at least its first 8
    // bytes, here the echo header without its text. Identifier, sequence and destination sit in
    // that quoted part, while the outer source is the router.
    return ipHeader(router, 0x7F000001) + e + ipHeader(0x7F000001, dst) + icmp(8, id, seq).left(8);
}

} // namespace

class TestIcmpParse : public QObject
{
    Q_OBJECT
private slots:
    void rawPacket_data();
    void rawPacket();
    void pingSocketMessage();
    void echoRequestLayout();
    void dottedAddressForProbe_data();
    void dottedAddressForProbe();
};

void TestIcmpParse::rawPacket_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<IcmpMatch>("match");
    const uint32_t d = kExpected.destination;
    QTest::newRow("our reply") << ipHeader(d, 1) + icmp(0, 0x1234, 0x42) << IcmpMatch::Reply;
    QTest::newRow("reply with IP options")
        << ipHeader(d, 1, 7) + icmp(0, 0x1234, 0x42) << IcmpMatch::Reply;
    QTest::newRow("other identifier") << ipHeader(d, 1) + icmp(0, 0x1235, 0x42) << IcmpMatch::None;
    QTest::newRow("other sequence") << ipHeader(d, 1) + icmp(0, 0x1234, 0x43) << IcmpMatch::None;
    QTest::newRow("from another host")
        << ipHeader(0x7F000009, 1) + icmp(0, 0x1234, 0x42) << IcmpMatch::None;
    QTest::newRow("our own request looped back")
        << ipHeader(1, d) + icmp(8, 0x1234, 0x42) << IcmpMatch::None;
    QTest::newRow("time exceeded for us")
        << errorQuoting(11, 0x7F000063, d, 0x1234, 0x42) << IcmpMatch::Error;
    QTest::newRow("unreachable for us")
        << errorQuoting(3, 0x7F000063, d, 0x1234, 0x42) << IcmpMatch::Error;
    QTest::newRow("error for another program")
        << errorQuoting(11, 0x7F000063, d, 0x9999, 0x42) << IcmpMatch::None;
    QTest::newRow("error for another destination")
        << errorQuoting(11, 0x7F000063, 0x7F000006, 0x1234, 0x42) << IcmpMatch::None;
    // 40 bytes are 20 of outer header, 8 of ICMP and 12 of the quoted header, which ends before
    // the destination address at offset 16.
    QTest::newRow("truncated error")
        << errorQuoting(11, 0x7F000063, d, 0x1234, 0x42).left(40) << IcmpMatch::None;
    QTest::newRow("empty") << QByteArray() << IcmpMatch::None;
    // 24 bytes leave 4 of the ICMP header, so identifier and sequence are gone.
    QTest::newRow("truncated icmp")
        << (ipHeader(d, 1) + icmp(0, 0x1234, 0x42)).left(24) << IcmpMatch::None;
    // The packet is 20 + 17 = 37 bytes long, so a 60-byte header would run past its end.
    QByteArray badIhl = ipHeader(d, 1) + icmp(0, 0x1234, 0x42);
    badIhl[0] = char(0x4F); // claims 60 bytes of header
    QTest::newRow("header longer than packet") << badIhl.left(40) << IcmpMatch::None;
    QByteArray tinyIhl = ipHeader(d, 1) + icmp(0, 0x1234, 0x42);
    // 2 words make 8 bytes, below the 20 that an IPv4 header needs.
    tinyIhl[0] = char(0x42);
    QTest::newRow("header shorter than minimum") << tinyIhl << IcmpMatch::None;
    QByteArray v6 = ipHeader(d, 1) + icmp(0, 0x1234, 0x42);
    v6[0] = char(0x65);
    QTest::newRow("not IPv4") << v6 << IcmpMatch::None;
    QTest::newRow("garbage") << QByteArray(64, '\xff') << IcmpMatch::None;
}

void TestIcmpParse::rawPacket()
{
    QFETCH(QByteArray, packet);
    QFETCH(IcmpMatch, match);
    QCOMPARE(parseRawIcmpPacket(reinterpret_cast<const uint8_t *>(packet.constData()),
                                size_t(packet.size()), kExpected),
             match);
}

void TestIcmpParse::pingSocketMessage()
{
    // A ping socket message has no IP header, so the source is passed separately. Identifier
    // 0x7777 differs from the expected 0x1234 and must still match.
    const QByteArray reply = icmp(0, 0x7777, 0x42); // the kernel matched the identifier
    auto parse = [](const QByteArray &m, uint32_t src) {
        return parsePingSocketMessage(reinterpret_cast<const uint8_t *>(m.constData()),
                                      size_t(m.size()), src, kExpected);
    };
    QCOMPARE(parse(reply, kExpected.destination), IcmpMatch::Reply);
    QCOMPARE(parse(reply, 0x7F000009), IcmpMatch::None);
    QCOMPARE(parse(icmp(0, 0x7777, 0x41), kExpected.destination), IcmpMatch::None);
    // One byte short of the 8-byte ICMP header.
    QCOMPARE(parse(reply.left(7), kExpected.destination), IcmpMatch::None);
}

void TestIcmpParse::echoRequestLayout()
{
    uint8_t packet[64];
    const size_t n = buildEchoRequest(packet, sizeof packet, 0xABCD, 0x0102);
    QCOMPARE(n, size_t(17));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(packet) + 8, 9), QByteArray("Echo data"));
    QCOMPARE(int(packet[0]), 8);
    QCOMPARE(icmpChecksum(packet, n), uint16_t(0)); // a correct checksum sums to zero
    // Values outside 1 to 255 fall back to 128.
    QCOMPARE(effectiveTtl(0), 128);
    QCOMPARE(effectiveTtl(256), 128);
    QCOMPARE(effectiveTtl(1), 1);
    QCOMPARE(effectiveTtl(255), 255);
}

void TestIcmpParse::dottedAddressForProbe_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("address"); // -1: nothing is sent
    QTest::newRow("plain") << "127.0.0.1" << qint64(0x7F000001);
    QTest::newRow("leading zeros are decimal") << "010.0.0.1" << qint64(0x0A000001);
    QTest::newRow("blanks and plus") << " +127.0.0.2 " << qint64(0x7F000002);
    // 1E2 reads as 100, which is 0x64; 5E-1 in the next row is 0.5, not a whole number, and is
    // refused.
    QTest::newRow("exponent") << "1E2.0.0.1" << qint64(0x64000001);
    QTest::newRow("fraction by exponent") << "5E-1.2.3.4" << qint64(-1);
    QTest::newRow("dhcp marker") << "DHCPにより割り当て" << qint64(-1);
    QTest::newRow("hex") << "0x7f.0.0.1" << qint64(-1);
    QTest::newRow("three parts") << "127.0.1" << qint64(-1);
    QTest::newRow("out of range") << "256.0.0.1" << qint64(-1);
}

void TestIcmpParse::dottedAddressForProbe()
{
    QFETCH(QString, text);
    QFETCH(qint64, address);
    const auto a = readDottedAddress(text);
    QCOMPARE(a ? qint64(*a) : qint64(-1), address);
}

QTEST_GUILESS_MAIN(TestIcmpParse)
#include "tst_icmpparse.moc"
