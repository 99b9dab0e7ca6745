/*
 * Checks packet parsing, the kernel socket filter, request building, address reading, round-trip
 * arithmetic and the raw-ping helper's admission rules against packets and batches built by hand.
 * Small builders make an ICMP message with a valid checksum and wrap it in an IPv4 header, and
 * data tables pair each result with the answer it must give. The parser rows vary one property of
 * a packet that would otherwise match kExpected, so a failing row points at the rule that broke.
 * No network traffic is sent: the one test that needs sockets uses a local pair, and clock values
 * are passed in as numbers.
 */
#include "probe/IcmpProber.h"
#include "probe/RawPing.h"
#include "core/NumberText.h"

#include <QTest>

#include <algorithm>
#include <cerrno>
#include <linux/filter.h>
#include <sys/socket.h>

using namespace quorvel;

// Qt Test stores column values through Qt's meta-type system, so the enum must be declared before
// addColumn and QFETCH can use it. The macro specializes a global template, which is why it stands
// outside the namespaces and spells the type out in full.
Q_DECLARE_METATYPE(quorvel::IcmpMatch)
Q_DECLARE_METATYPE(uint32_t)

namespace
{

// Destination, identifier and sequence that the parsers must find. Addresses are plain numbers
// with the first octet on top, so 0x7F000005 is 127.0.0.5. The tables repeat 0x1234 and 0x42 as
// literals, so changing them here means changing the rows too.
const EchoExpectation kExpected{0x7F000005, 0x1234, 0x0042};

// Builds the header in network byte order with the total length and header checksum left zero;
// ipPacket fills in the length, and the header checksum stays zero. ihlWords counts 32-bit words:
// 5 gives 20 bytes, while 7 gives a first byte of 0x47 and 28 bytes, the last eight being zeroed
// options.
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

// An IPv4 packet of header and payload, its total length filled in.
QByteArray ipPacket(QByteArray header, const QByteArray &payload)
{
    // The length covers header and payload, high byte first. A 20-byte header with the 17-byte
    // default echo message gives 37, stored as 0x00 0x25. Rows that later cut or extend the packet
    // keep this figure, so it then disagrees with the bytes delivered.
    const int total = int(header.size() + payload.size());
    header[2] = char(total >> 8);
    header[3] = char(total);
    return header + payload;
}

QByteArray withChecksum(QByteArray m)
{
    // The checksum covers its own field, so the field must be zero while the sum is taken. Sealing
    // a message that still held an old checksum would otherwise give a wrong one.
    m[2] = m[3] = 0;
    const uint16_t sum = icmpChecksum(reinterpret_cast<const uint8_t *>(m.constData()), m.size());
    m[2] = char(sum >> 8);
    m[3] = char(sum);
    return m;
}

// Makes an echo-style message: type, code 0, checksum, identifier, sequence, then data. The
// checksum comes last, over the finished bytes, so rows with a foreign identifier or altered data
// still carry a valid one and must be rejected for the field they change.
QByteArray icmp(uint8_t type, uint16_t id, uint16_t seq, const QByteArray &data = "Echo data")
{
    QByteArray m(8, '\0');
    m[0] = char(type);
    m[4] = char(id >> 8);
    m[5] = char(id);
    m[6] = char(seq >> 8);
    m[7] = char(seq);
    return withChecksum(m + data);
}

QByteArray reply(uint32_t src, uint16_t id, uint16_t seq, const QByteArray &data = "Echo data")
{
    return ipPacket(ipHeader(src, 1), icmp(0, id, seq, data));
}

// An ICMP error carries an 8-byte header of its own, then the start of the packet that caused it.
// Here that is 28 bytes: the request's 20-byte IP header and its 8-byte ICMP header, which is
// enough for destination, identifier and sequence. The quoted length field still says 37 although
// the echo data has been cut off.
QByteArray errorMessage(uint8_t type, uint32_t dst, uint16_t id, uint16_t seq)
{
    QByteArray e(8, '\0');
    e[0] = char(type);
    return withChecksum(e + ipPacket(ipHeader(0x7F000001, dst), icmp(8, id, seq)).left(28));
}

// The router is the sender of the error and dst the target of the quoted request. Keeping the two
// apart lets the tables show that an error is matched by what it quotes and not by who sent it.
// The whole packet is 20 + 8 + 28 = 56 bytes.
QByteArray errorQuoting(uint8_t type, uint32_t router, uint32_t dst, uint16_t id, uint16_t seq)
{
    return ipPacket(ipHeader(router, 0x7F000001), errorMessage(type, dst, id, seq));
}

QByteArray badChecksum(QByteArray packet)
{
    // Flipping a single bit is enough to make the sum fail, and it leaves length, type, identifier
    // and data as they were. The fixed offset does not fit packets built with IP options.
    packet[22] = char(packet[22] ^ 0x01); // the ICMP checksum behind a 20-byte header
    return packet;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot with a partner ending in
// _data runs once for each row that partner adds, and the pairing is by name alone, so both must
// be renamed together. Slots without a partner run once.
class TestIcmpParse : public QObject
{
    Q_OBJECT
private slots:
    void rawPacket_data();
    void rawPacket();
    void pingSocketMessage_data();
    void pingSocketMessage();
    void pingSocketError_data();
    void pingSocketError();
    void kernelFilter_data();
    void kernelFilter();
    void echoRequestLayout();
    void dottedAddressForProbe_data();
    void dottedAddressForProbe();
    void roundTripTime_data();
    void roundTripTime();
    void helperTakesOnlyOwnRequests_data();
    void helperTakesOnlyOwnRequests();
    void helperBatchFraming();
    void helperGate_data();
    void helperGate();
    void helperRate();
};

void TestIcmpParse::rawPacket_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<IcmpMatch>("match");
    const uint32_t d = kExpected.destination;
    QTest::newRow("our reply") << reply(d, 0x1234, 0x42) << IcmpMatch::Reply;
    // With seven header words the ICMP message starts at byte 28, so a parser that assumed 20
    // would read option bytes as the ICMP type.
    QTest::newRow("reply with IP options")
        << ipPacket(ipHeader(d, 1, 7), icmp(0, 0x1234, 0x42)) << IcmpMatch::Reply;
    QTest::newRow("other identifier") << reply(d, 0x1235, 0x42) << IcmpMatch::None;
    QTest::newRow("other sequence") << reply(d, 0x1234, 0x43) << IcmpMatch::None;
    QTest::newRow("from another host") << reply(0x7F000009, 0x1234, 0x42) << IcmpMatch::None;
    QTest::newRow("bad checksum") << badChecksum(reply(d, 0x1234, 0x42)) << IcmpMatch::None;
    // Same length as the real data and a valid checksum, so only a comparison of the content can
    // reject it. The next rows do the same for data that is shorter, longer or absent.
    QTest::newRow("other data") << reply(d, 0x1234, 0x42, "Echo dat!") << IcmpMatch::None;
    QTest::newRow("data cut short") << reply(d, 0x1234, 0x42, "Echo dat") << IcmpMatch::None;
    QTest::newRow("data with more after it")
        << reply(d, 0x1234, 0x42, "Echo data!") << IcmpMatch::None;
    QTest::newRow("no data") << reply(d, 0x1234, 0x42, "") << IcmpMatch::None;
    // The packet is 43 bytes long but its header says 37. The parser has to take the ICMP length
    // from the header: with the six extra bytes counted as echo data, the reply would not match.
    QTest::newRow("bytes past the total length")
        << reply(d, 0x1234, 0x42) + QByteArray(6, '\0') << IcmpMatch::Reply;
    QTest::newRow("total length past the bytes")
        << reply(d, 0x1234, 0x42).left(36) + QByteArray(1, '\0') << IcmpMatch::None;
    // A raw socket on loopback can also see the outgoing request. Its identifier, sequence and
    // data are right, and the type, 8 instead of 0, marks it as no answer.
    QTest::newRow("our own request looped back")
        << ipPacket(ipHeader(1, d), icmp(8, 0x1234, 0x42)) << IcmpMatch::None;
    QTest::newRow("time exceeded for us")
        << errorQuoting(11, 0x7F000063, d, 0x1234, 0x42) << IcmpMatch::Error;
    QTest::newRow("unreachable for us")
        << errorQuoting(3, 0x7F000063, d, 0x1234, 0x42) << IcmpMatch::Error;
    QTest::newRow("parameter problem for us")
        << errorQuoting(12, 0x7F000063, d, 0x1234, 0x42) << IcmpMatch::Error;
    QTest::newRow("error with a bad checksum")
        << badChecksum(errorQuoting(11, 0x7F000063, d, 0x1234, 0x42)) << IcmpMatch::None;
    QTest::newRow("error for another program")
        << errorQuoting(11, 0x7F000063, d, 0x9999, 0x42) << IcmpMatch::None;
    QTest::newRow("error for another sequence")
        << errorQuoting(11, 0x7F000063, d, 0x1234, 0x43) << IcmpMatch::None;
    QTest::newRow("error for another destination")
        << errorQuoting(11, 0x7F000063, 0x7F000006, 0x1234, 0x42) << IcmpMatch::None;
    // Forty bytes leave 12 of the quoted IP header after the outer 20 and the error's own 8, so
    // the quoted destination and ICMP header are not there to be read.
    QTest::newRow("truncated error")
        << errorQuoting(11, 0x7F000063, d, 0x1234, 0x42).left(40) << IcmpMatch::None;
    QTest::newRow("empty") << QByteArray() << IcmpMatch::None;
    // Only four bytes of the ICMP header remain, which ends before the identifier.
    QTest::newRow("truncated icmp") << reply(d, 0x1234, 0x42).left(24) << IcmpMatch::None;
    QByteArray badIhl = reply(d, 0x1234, 0x42);
    badIhl[0] = char(0x4F); // claims 60 bytes of header
    QTest::newRow("header longer than packet") << badIhl.left(40) << IcmpMatch::None;
    QByteArray tinyIhl = reply(d, 0x1234, 0x42);
    // Two words would mean an 8-byte header, less than the 20 bytes IPv4 requires, and the ICMP
    // message would be looked for inside the address fields or before them.
    tinyIhl[0] = char(0x42);
    QTest::newRow("header shorter than minimum") << tinyIhl << IcmpMatch::None;
    QByteArray v6 = reply(d, 0x1234, 0x42);
    // The version becomes 6 while the header length stays a valid 5, so the version check alone
    // has to refuse this packet.
    v6[0] = char(0x65);
    QTest::newRow("not IPv4") << v6 << IcmpMatch::None;
    QTest::newRow("garbage") << QByteArray(64, '\xff') << IcmpMatch::None;
}

void TestIcmpParse::rawPacket()
{
    QFETCH(QByteArray, packet);
    QFETCH(IcmpMatch, match);
    // The bytes go in with their exact size, so the truncated rows give the parser that shorter
    // length, and the empty row a size of zero.
    QCOMPARE(parseRawIcmpPacket(reinterpret_cast<const uint8_t *>(packet.constData()),
                                size_t(packet.size()), kExpected),
             match);
}

// A ping socket delivers the ICMP message without an IP header, so the sender's address comes
// separately. The parser still has to check address, sequence and data itself.
void TestIcmpParse::pingSocketMessage_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<uint32_t>("source");
    QTest::addColumn<IcmpMatch>("match");
    const uint32_t d = kExpected.destination;
    // The kernel has matched the identifier: it is whatever the socket's port is.
    QTest::newRow("our reply") << icmp(0, 0x7777, 0x42) << d << IcmpMatch::Reply;
    QTest::newRow("from another host") << icmp(0, 0x7777, 0x42) << 0x7F000009u << IcmpMatch::None;
    QTest::newRow("other sequence") << icmp(0, 0x7777, 0x41) << d << IcmpMatch::None;
    QTest::newRow("other data") << icmp(0, 0x7777, 0x42, "Other dat") << d << IcmpMatch::None;
    QTest::newRow("data cut short") << icmp(0, 0x7777, 0x42, "Echo") << d << IcmpMatch::None;
    QTest::newRow("header cut short") << icmp(0, 0x7777, 0x42).left(7) << d << IcmpMatch::None;
}

void TestIcmpParse::pingSocketMessage()
{
    QFETCH(QByteArray, message);
    QFETCH(uint32_t, source);
    QFETCH(IcmpMatch, match);
    QCOMPARE(parsePingSocketMessage(reinterpret_cast<const uint8_t *>(message.constData()),
                                    size_t(message.size()), source, kExpected),
             match);
}

// Here the input is the quoted request itself, without an IP header, and its destination comes as
// a separate value. Unlike the replies on a ping socket, the identifier must match: 0x1235 gives
// None. The type must be 8, since an error can only concern a request that was sent.
void TestIcmpParse::pingSocketError_data()
{
    QTest::addColumn<QByteArray>("quoted");
    QTest::addColumn<uint32_t>("destination");
    // Where the error was raised, as the kernel reports it. The rows accept 1 and 2 and refuse 3,
    // even when the quoted request is the right one. It is an int only for the table and is
    // narrowed to uint8_t at the call.
    QTest::addColumn<int>("origin");
    QTest::addColumn<IcmpMatch>("match");
    const uint32_t d = kExpected.destination;
    const QByteArray ours = icmp(8, 0x1234, 0x42);
    QTest::newRow("our request") << ours << d << 2 << IcmpMatch::Error;
    QTest::newRow("our request, local error") << ours << d << 1 << IcmpMatch::Error;
    QTest::newRow("another destination") << ours << 0x7F000006u << 2 << IcmpMatch::None;
    QTest::newRow("another identifier") << icmp(8, 0x1235, 0x42) << d << 2 << IcmpMatch::None;
    QTest::newRow("another sequence") << icmp(8, 0x1234, 0x43) << d << 2 << IcmpMatch::None;
    QTest::newRow("not a request") << icmp(0, 0x1234, 0x42) << d << 2 << IcmpMatch::None;
    QTest::newRow("not from ICMP") << ours << d << 3 << IcmpMatch::None;
    QTest::newRow("header cut short") << ours.left(7) << d << 2 << IcmpMatch::None;
}

void TestIcmpParse::pingSocketError()
{
    QFETCH(QByteArray, quoted);
    QFETCH(uint32_t, destination);
    QFETCH(int, origin);
    QFETCH(IcmpMatch, match);
    QCOMPARE(parsePingSocketError(reinterpret_cast<const uint8_t *>(quoted.constData()),
                                  size_t(quoted.size()), destination, uint8_t(origin), kExpected),
             match);
}

// The filter accepts a run of count sequences starting at firstSequence, counted modulo 65536.
// From 0xFFFE with a count of 4 these are 0xFFFE, 0xFFFF, 0 and 1, so 1 is kept and 2 is dropped.
// A plain comparison of lower and upper bound would fail on that batch.
void TestIcmpParse::kernelFilter_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("firstSequence");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("kept");
    const uint32_t d = kExpected.destination, r = 0x7F000063;
    QTest::newRow("our reply") << reply(d, 0x1234, 0x42) << 0x40 << 4 << true;
    QTest::newRow("first of the batch") << reply(d, 0x1234, 0x40) << 0x40 << 4 << true;
    QTest::newRow("last of the batch") << reply(d, 0x1234, 0x43) << 0x40 << 4 << true;
    QTest::newRow("after the batch") << reply(d, 0x1234, 0x44) << 0x40 << 4 << false;
    QTest::newRow("before the batch") << reply(d, 0x1234, 0x3F) << 0x40 << 4 << false;
    QTest::newRow("batch across the wrap") << reply(d, 0x1234, 0x0001) << 0xFFFE << 4 << true;
    QTest::newRow("past the wrapped batch") << reply(d, 0x1234, 0x0002) << 0xFFFE << 4 << false;
    QTest::newRow("other identifier") << reply(d, 0x1235, 0x42) << 0x40 << 4 << false;
    // A count of zero is an empty range: even the first sequence must be dropped.
    QTest::newRow("no batch yet") << reply(d, 0x1234, 0x40) << 0x40 << 0 << false;
    QTest::newRow("reply with IP options")
        << ipPacket(ipHeader(d, 1, 7), icmp(0, 0x1234, 0x42)) << 0x40 << 4 << true;
    QTest::newRow("time exceeded for us")
        << errorQuoting(11, r, d, 0x1234, 0x42) << 0x40 << 4 << true;
    QTest::newRow("unreachable for us") << errorQuoting(3, r, d, 0x1234, 0x42) << 0x40 << 4 << true;
    QTest::newRow("parameter problem for us")
        << errorQuoting(12, r, d, 0x1234, 0x42) << 0x40 << 4 << true;
    QTest::newRow("error for another program")
        << errorQuoting(11, r, d, 0x9999, 0x42) << 0x40 << 4 << false;
    QTest::newRow("error for another batch")
        << errorQuoting(11, r, d, 0x1234, 0x50) << 0x40 << 4 << false;
    QTest::newRow("echo request") << ipPacket(ipHeader(1, d), icmp(8, 0x1234, 0x42)) << 0x40 << 4
                                  << false;
    QTest::newRow("redirect") << ipPacket(ipHeader(r, 1), icmp(5, 0x1234, 0x42)) << 0x40 << 4
                              << false;
    // Five ICMP bytes are left, so the two-byte identifier at offset 4 is incomplete. A classic
    // socket filter that loads past the end of a packet ends by dropping it.
    QTest::newRow("cut short") << reply(d, 0x1234, 0x42).left(25) << 0x40 << 4 << false;
}

// The filter runs in the kernel on a datagram socket pair as it would on the raw socket.
void TestIcmpParse::kernelFilter()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, firstSequence);
    QFETCH(int, count);
    QFETCH(bool, kept);
    int pair[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair), 0);
    // From here both descriptors close themselves, also when a later QCOMPARE returns early from
    // the slot.
    const UniqueFd sender(pair[0]), receiver(pair[1]);
    std::vector<sock_filter> code =
        rawSocketFilter(0x1234, uint16_t(firstSequence), uint16_t(count));
    // The program structure only points into the vector, so code must stay alive and unchanged
    // until setsockopt has handed the instructions to the kernel.
    const sock_fprog program{uint16_t(code.size()), code.data()};
    QCOMPARE(setsockopt(receiver.get(), SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program), 0);
    // The filter acts on the receiving end. The sender is told that the full length went out even
    // if the datagram is dropped, so this result says nothing about the verdict.
    QCOMPARE(send(sender.get(), packet.constData(), size_t(packet.size()), 0),
             ssize_t(packet.size()));
    char buf[1024];
    // A local datagram is queued, or dropped, before send returns, so no waiting is needed.
    // MSG_DONTWAIT makes a dropped packet show as -1 at once instead of blocking the test for
    // good.
    const ssize_t n = recv(receiver.get(), buf, sizeof buf, MSG_DONTWAIT);
    QCOMPARE(n >= 0, kept);
    // A filter returns how many bytes to keep, so one that accepts the packet but cuts it short
    // would pass the check above and fail here.
    if (kept)
        QCOMPARE(QByteArray(buf, int(n)), packet);
}

void TestIcmpParse::echoRequestLayout()
{
    uint8_t packet[64];
    // The 16-bit words are 0800, ABCD, 0102, 4563, 686F, 2064, 6174 and 6100. Added with the
    // carries folded back in they give 0x457B, whose complement is the expected 0xBA84.
    const size_t n = buildEchoRequest(packet, sizeof packet, 0xABCD, 0x0102);
    QCOMPARE(n, size_t(17));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(packet) + 8, 9), QByteArray("Echo data"));
    QCOMPARE(int(packet[0]), 8);
    QCOMPARE(icmpChecksum(packet, n), uint16_t(0)); // a correct checksum sums to zero
    // The request is 17 bytes long: its odd last byte counts as the high byte of a last
    // word. The bytes on the wire, checksum 0xBA84 worked out by hand.
    QCOMPARE(QByteArray(reinterpret_cast<char *>(packet), int(n)).toHex(),
             QByteArray("0800ba84abcd01024563686f2064617461"));
    // A TTL has to fit one byte and must not be zero. Values outside 1 to 255 fall back to 128,
    // and both ends of the range are kept as given.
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
    // Each part is read as a decimal number, so 010 is 10 and not octal 8 as inet_aton would have
    // it. By the same reading 1E2 is 100, or 0x64, while 5E-1 is one half and refused because it
    // is not whole. Hexadecimal parts and the three-part short form, which inet_aton takes, are
    // refused too.
    QTest::newRow("leading zeros are decimal") << "010.0.0.1" << qint64(0x0A000001);
    QTest::newRow("blanks and plus") << " +127.0.0.2 " << qint64(0x7F000002);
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

// The round-trip time from the kernel's receive stamp (wall clock) where it fits what the
// monotonic clock saw, else from the monotonic clock at reading.
void TestIcmpParse::roundTripTime_data()
{
    QTest::addColumn<bool>("stamped");
    QTest::addColumn<qint64>("stampAfterSendUs"); // by the wall clock
    QTest::addColumn<qint64>("readAfterSendUs");  // by the monotonic clock
    QTest::addColumn<qint64>("rttUs");
    QTest::newRow("kernel stamp, read at once") << true << qint64(420) << qint64(450) << qint64(420);
    // The reply waited in the queue while the thread did other work: the stamp still tells.
    QTest::newRow("kernel stamp, read late") << true << qint64(380) << qint64(150'000)
                                             << qint64(380);
    QTest::newRow("no stamp: the time of reading") << false << qint64(0) << qint64(900)
                                                   << qint64(900);
    // An hour back makes the stamp earlier than the sending. In the next row two hours forward put
    // it far beyond the 650 microseconds that really passed. In both cases the stamp is dropped
    // and the monotonic time counts.
    QTest::newRow("wall clock set back meanwhile")
        << true << qint64(-3'600'000'000) << qint64(700) << qint64(700);
    QTest::newRow("wall clock set forward meanwhile")
        << true << qint64(7'200'000'000) << qint64(650) << qint64(650);
}

void TestIcmpParse::roundTripTime()
{
    QFETCH(bool, stamped);
    QFETCH(qint64, stampAfterSendUs);
    QFETCH(qint64, readAfterSendUs);
    QFETCH(qint64, rttUs);
    auto plus = [](timespec t, qint64 us) {
        // Going through whole nanoseconds handles carry and borrow alike. About 1.8e18 fits a
        // signed 64-bit value, and the sums stay positive here, so the remainder is a valid
        // tv_nsec.
        const qint64 ns = qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec + us * 1000;
        return timespec{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
    };
    SendTime sent;
    // The wall time lies one microsecond before a full second, so each stamp after it falls into
    // the next one: 420 microseconds later has tv_nsec 419'000. The subtraction under test
    // therefore has to borrow from the seconds.
    sent.wall = {1'800'000'000, 999'999'000};
    sent.mono = {5000, 500'000'000};
    const timespec stamp = plus(sent.wall, stampAfterSendUs);
    QCOMPARE(qint64(sent.rttUs(stamped ? &stamp : nullptr, plus(sent.mono, readAfterSendUs))),
             rttUs);
}

// What the raw-route helper sends: the program's own echo request to a unicast address,
// nothing else, whoever asks.
void TestIcmpParse::helperTakesOnlyOwnRequests_data()
{
    QTest::addColumn<uint32_t>("destination");
    QTest::addColumn<int>("ttl");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("sent");
    const QByteArray own("Echo data");
    QTest::newRow("own request to loopback") << 0x7F000001u << 128 << own << true;
    QTest::newRow("own request, TTL 1") << 0xC0A80001u << 1 << own << true;
    QTest::newRow("limited broadcast") << 0xFFFFFFFFu << 128 << own << false;
    QTest::newRow("multicast") << 0xE0000001u << 128 << own << false;
    QTest::newRow("reserved 240/4") << 0xF0000001u << 128 << own << false;
    QTest::newRow("this network 0/8") << 0x00000001u << 128 << own << false;
    QTest::newRow("TTL 0") << 0x7F000001u << 0 << own << false;
    QTest::newRow("other payload, same length") << 0x7F000001u << 128 << QByteArray("Evil data") << false;
    QTest::newRow("longer payload") << 0x7F000001u << 128 << QByteArray("Echo data!") << false;
    QTest::newRow("shorter payload") << 0x7F000001u << 128 << QByteArray("Echo") << false;
    // The explicit length keeps the zero bytes and the X behind them. The entry claims nine bytes
    // and those nine are right, so it is refused only if the unused rest of the payload field is
    // checked as well.
    QTest::newRow("own payload, more bytes behind it")
        << 0x7F000001u << 128 << QByteArray("Echo data\0\0X", 12) << false;
}

void TestIcmpParse::helperTakesOnlyOwnRequests()
{
    QFETCH(uint32_t, destination);
    QFETCH(int, ttl);
    QFETCH(QByteArray, payload);
    QFETCH(bool, sent);
    // Starts from an entry the helper would take and then overwrites TTL and payload with the
    // row's values. The payload field is cleared first so that no byte of the original text
    // survives behind a shorter one; it must hold at least the 12 bytes of the longest row.
    RawPingEntry e = ownEntry({destination, 128, 0x1234, 7});
    e.ttl = uint8_t(ttl);
    std::memset(e.payload, 0, sizeof e.payload);
    // The payload's size as the request says it: for the row with bytes behind the payload,
    // the request still claims nine.
    e.payloadSize = uint8_t(payload.size() > 10 ? 9 : payload.size());
    std::memcpy(e.payload, payload.constData(), size_t(payload.size()));
    QCOMPARE(acceptableEntry(e), sent);
    // Through the socket pair's framing and back, unchanged.
    std::vector<RawPingEntry> back;
    const std::vector<uint8_t> bytes = encodeBatch({e});
    // Decoding must succeed for the refused rows too: framing only restores the entries, and
    // whether one may be sent is left to acceptableEntry on the receiving side.
    QVERIFY(decodeBatch(bytes.data(), bytes.size(), back));
    QCOMPARE(back.size(), size_t(1));
    QCOMPARE(acceptableEntry(back[0]), sent);
}

void TestIcmpParse::helperBatchFraming()
{
    const RawPingEntry a = ownEntry({0x7F000001u, 64, 0x1234, 0xFFFF});
    RawPingEntry b = ownEntry({0x7F000002u, 64, 0x1234, 0x0000}); // the sequence wraps
    // Sequences in a batch must follow one another modulo 65536, so 0 is the right successor of
    // 0xFFFF. Below, 1 after 0xFFFF leaves out 0 and is refused.
    QVERIFY(acceptableBatch({a, b}));
    b.identifier = 0x4321;
    QVERIFY(!acceptableBatch({a, b})); // two identifiers
    b = ownEntry({0x7F000002u, 64, 0x1234, 0x0001});
    QVERIFY(!acceptableBatch({a, b})); // a gap
    QVERIFY(!acceptableBatch({}));

    std::vector<RawPingEntry> entries;
    std::vector<uint8_t> bytes = encodeBatch({a});
    bytes.push_back(0);
    QVERIFY(!decodeBatch(bytes.data(), bytes.size(), entries)); // a byte too many
    // One entry more than the limit, each of them acceptable by itself, so the count is what has
    // to be refused.
    bytes = encodeBatch(std::vector<RawPingEntry>(kRawPingMaxBatch + 1, a));
    QVERIFY(!decodeBatch(bytes.data(), bytes.size(), entries)); // too many requests
    bytes = encodeBatch({});
    QVERIFY(!decodeBatch(bytes.data(), bytes.size(), entries));
    bytes = encodeBatch({a});
    bytes[0] ^= 1;
    QVERIFY(!decodeBatch(bytes.data(), bytes.size(), entries)); // not our magic

    // The two verdicts differ in outcome and time, so the checks below also notice if their order
    // were lost.
    const RawPingAnswer answer{0, {{RawPingOutcome::Answered, 417}, {RawPingOutcome::Refused, -1}}};
    bytes = encodeAnswer(answer);
    RawPingAnswer got;
    QVERIFY(decodeAnswer(bytes.data(), bytes.size(), got));
    QCOMPARE(got.verdicts.size(), size_t(2));
    QCOMPARE(got.verdicts[0].rttUs, int64_t(417));
    QCOMPARE(got.verdicts[1].outcome, RawPingOutcome::Refused);
}

void TestIcmpParse::helperGate_data()
{
    // A batch as the helper's parent would send it, changed as the row says.
    QTest::addColumn<QString>("change");
    // EINVAL turns down the batch as a whole. Status 0 means that the batch was taken, yet single
    // requests in it can still be refused, which is why TTL 0 gives 0 together with rrr.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("sent"); // one letter per request: s sent, r refused
    QTest::newRow("the program's own batch") << "" << 0 << "sss";
    QTest::newRow("another identifier") << "identifier" << EINVAL << "rrr";
    QTest::newRow("a sequence behind the helper's") << "sequence-1" << EINVAL << "rrr";
    QTest::newRow("a sequence ahead of the helper's") << "sequence+1" << EINVAL << "rrr";
    QTest::newRow("two TTLs in one batch") << "ttlmix" << EINVAL << "rrr";
    QTest::newRow("TTL 0") << "ttl0" << 0 << "rrr";
    QTest::newRow("TTL 1") << "ttl1" << 0 << "sss";
    QTest::newRow("TTL 255") << "ttl255" << 0 << "sss";
    QTest::newRow("one request to a broadcast address") << "broadcast" << 0 << "srs";
}

// The gate of the helper: only batches with its identifier and the sequences it expects, one
// TTL 1-255 for the batch, and each request the program's own.
void TestIcmpParse::helperGate()
{
    QFETCH(QString, change);
    QFETCH(int, status);
    QFETCH(QString, sent);
    RawPingGate gate(0xA5C3, 0xFFFE, 0);
    std::vector<RawPingEntry> batch;
    // The three sequences are 0xFFFE, 0xFFFF and 0, so even the unchanged batch crosses the wrap.
    // They start where the gate was told to start.
    for (uint16_t k = 0; k < 3; ++k)
        batch.push_back(ownEntry({0x7F000001u + k, 128, 0xA5C3, uint16_t(0xFFFE + k)}));
    if (change == "identifier")
        for (RawPingEntry &e : batch)
            e.identifier = 0xA5C4;
    // All three sequences move together and remain consecutive, so only the starting point is
    // wrong: 0xFFFD or 0xFFFF where the gate expects 0xFFFE.
    for (int shift : {-1, 1})
        if (change == (shift < 0 ? "sequence-1" : "sequence+1"))
            for (RawPingEntry &e : batch)
                e.sequence = uint16_t(e.sequence + shift);
    if (change == "ttlmix")
        batch[2].ttl = 1;
    if (change == "ttl0" || change == "ttl1" || change == "ttl255") {
        const uint8_t ttl = uint8_t(change.mid(3).toInt());
        for (RawPingEntry &e : batch)
            e.ttl = ttl;
    }
    if (change == "broadcast")
        batch[1].destination = 0xFFFFFFFFu;
    // A value that is neither 0 nor EINVAL, so a status that admit failed to set would show.
    int got = -1;
    const std::vector<bool> admitted = gate.admit(batch, 1000, got);
    QString letters;
    for (bool a : admitted)
        letters += a ? u's' : u'r';
    QCOMPARE(letters, sent);
    QCOMPARE(got, status);
    // A refused batch uses up no sequence; one taken, its three (the last wraps round).
    QCOMPARE(gate.nextSequence(), uint16_t(status == EINVAL ? 0xFFFE : 0x0001));
    // The same batch again is never taken: its sequences are used.
    if (status != EINVAL) {
        gate.admit(batch, 2000, got);
        QCOMPARE(got, EINVAL);
    }
}

// The allowance: kBurst requests at once, then kPerSecond a second, measured by the clock
// the helper is given; a clock that goes back gives nothing.
void TestIcmpParse::helperRate()
{
    RawPingGate gate(7, 100, 5'000'000);
    // Reads the next sequence from the gate at each call, so a batch fits whatever the calls
    // before it used up. A refusal in this test then comes from the allowance and not from a wrong
    // sequence.
    auto batchOf = [&gate](int n) {
        std::vector<RawPingEntry> b;
        for (int k = 0; k < n; ++k)
            b.push_back(ownEntry({0x7F000001u, 64, 7, uint16_t(gate.nextSequence() + k)}));
        return b;
    };
    auto sentOf = [](const std::vector<bool> &a) { return int(std::count(a.begin(), a.end(), true)); };
    int status = -1;
    // The time equals the gate's starting time, so these requests live on the initial allowance
    // alone. Twelve go out in two batches at the same instant, and the third batch gets nothing
    // and EAGAIN, which sets it apart from the EINVAL of a malformed batch.
    QCOMPARE(sentOf(gate.admit(batchOf(6), 5'000'000, status)), 6);
    QCOMPARE(status, 0);
    QCOMPARE(sentOf(gate.admit(batchOf(6), 5'000'000, status)), 6);
    QCOMPARE(sentOf(gate.admit(batchOf(6), 5'000'000, status)), 0);
    QCOMPARE(status, EAGAIN);
    // Half a second later: six more; a clock set back gives none.
    QCOMPARE(sentOf(gate.admit(batchOf(6), 5'500'000, status)), 6);
    QCOMPARE(sentOf(gate.admit(batchOf(6), 4'000'000, status)), 0);
    QCOMPARE(status, EAGAIN);
    // Six points at an interval of one second, for a minute: never refused.
    for (int s = 1; s <= 60; ++s) {
        // Each round spends six after one second of refilling. Over sixty rounds even a small loss
        // in that arithmetic would add up and end in EAGAIN.
        QCOMPARE(sentOf(gate.admit(batchOf(6), 5'500'000 + s * 1'000'000, status)), 6);
        QCOMPARE(status, 0);
    }
    // A long pause fills the allowance only to the burst.
    QCOMPARE(sentOf(gate.admit(batchOf(16), 600'000'000, status)), RawPingGate::kBurst);
}

// Supplies a main function without a GUI application, so the tests run with no display.
QTEST_GUILESS_MAIN(TestIcmpParse)
#include "tst_icmpparse.moc"
