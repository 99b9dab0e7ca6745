/*
 * Checks how configuration bytes are told apart as UTF-8 or CP932. Each table row gives the valid
 * prefix length expected in either encoding, then the decoded text or the line where decoding
 * stops. decode() first checks the two prefix functions alone and then decodeConfigText, whose
 * stop offset must follow from those prefixes.
 */
#include "config/TextCodec.h"

#include <QTest>

using namespace quorvel;

class TestTextCodec : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
};

void TestTextCodec::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("utf8");   // valid UTF-8 prefix
    QTest::addColumn<int>("cp932");  // valid CP932 prefix
    QTest::addColumn<QString>("as"); // "UTF-8", "CP932" or "none"
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stopLine"); // when it does not decode
    // No bytes at all satisfy both encodings, and UTF-8 is the one reported.
    QTest::newRow("empty") << QByteArray() << 0 << 0 << "UTF-8"
                           << "" << 0;
    // The prefix includes the BOM: 3 + 3 characters of 3 bytes = 12. The decoded text does not
    // contain it.
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF未使用") << 12 << 0 << "UTF-8"
                                    << "未使用" << 0;
    QTest::newRow("CP932") << QByteArray("\x96\xA2\x8E\x67\x97\x70\xB1") << 0 << 7 << "CP932"
                           << "未使用ｱ" << 0;
    QTest::newRow("NEC special row") << QByteArray("\x87\x40") << 0 << 2 << "CP932"
                                     << "①" << 0;
    QTest::newRow("overlong form") << QByteArray("ab\r\n\xC0\x80") << 4 << 5 << "none"
                                   << "" << 2;
    QTest::newRow("surrogate") << QByteArray("\n\xED\xA0\x80") << 1 << 3 << "none"
                               << "" << 2;
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << 0 << 2 << "none"
                                     << "" << 1;
    QTest::newRow("stray byte after UTF-8 text: both stop there")
        << QByteArray("a\r\r\xE6\x9C\xAA\xFF") << 6 << 6 << "none"
        << "" << 3;
    QTest::newRow("CP932 got further: a lone CR ends a line")
        << QByteArray("\x96\xA2\r\x8E\x67\xFF") << 0 << 5 << "none"
        << "" << 2;
    QTest::newRow("CP932 unassigned cell") << QByteArray("\x82\xA0\x85\x40\xFF") << 0 << 2 << "none"
                                           << "" << 1;
    QTest::newRow("CP932 lead byte at the end") << QByteArray("a\xFF\x82") << 1 << 1 << "none"
                                                << "" << 1;
    QTest::newRow("BOM rules CP932 out") << QByteArray("\xEF\xBB\xBF\x96\xA2") << 3 << 0 << "none"
                                         << "" << 1;
}

void TestTextCodec::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, utf8);
    QFETCH(int, cp932);
    QFETCH(QString, as);
    QFETCH(QString, text);
    QFETCH(int, stopLine);
    QCOMPARE(int(validUtf8Prefix(bytes)), utf8);
    QCOMPARE(int(validCp932Prefix(bytes)), cp932);
    const DecodedText d = decodeConfigText(bytes);
    QCOMPARE(d.ok, as != "none");
    if (d.ok) {
        QCOMPARE(d.text, text);
        QCOMPARE(d.encoding == TextEncoding::Cp932, as == "CP932");
        return;
    }
    // The reading that got further is the one reported.
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    // For the overlong form this is max(4, 5) = 5.
    QCOMPARE(int(d.stopOffset), qMax(utf8, bom ? 0 : cp932));
    QCOMPARE(d.stopLine, stopLine);
}

QTEST_GUILESS_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
