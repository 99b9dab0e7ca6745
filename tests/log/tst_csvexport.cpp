/*
 * Checks how log text becomes CSV, at two levels. The field tests pass one text at a time through
 * csvField and compare the bytes that come back. The table test writes a small day's log into a
 * temporary folder, runs exportDailyLogCsv on it and compares the whole result, so line parsing,
 * point numbers, states and field rules are seen together. It then repeats the export with a log
 * that is missing and with a target that cannot be created.
 */
#include "log/CsvExport.h"
#include "log/DailyLog.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;

class TestCsvExport : public QObject
{
    Q_OBJECT
private slots:
    void fields_data();
    void fields();
    void dayAsTable();
};

void TestCsvExport::fields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("plain") << "pc01" << QByteArray("pc01");
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("Japanese, as UTF-8") << "ルーター" << QString("ルーター").toUtf8();
    QTest::newRow("comma") << "pc,01" << QByteArray("\"pc,01\"");
    QTest::newRow("quotes doubled") << "say \"hi\"" << QByteArray("\"say \"\"hi\"\"\"");
    QTest::newRow("line ends, escaped as the log shows them") << "a\r\nb" << QByteArray("a\\x0D\\x0Ab");
    QTest::newRow("formula") << "=SUM(A1:A9)" << QByteArray("'=SUM(A1:A9)");
    QTest::newRow("plus") << "+81312345678" << QByteArray("'+81312345678");
    QTest::newRow("minus") << "-2+3" << QByteArray("'-2+3");
    QTest::newRow("at") << "@SUM(1)" << QByteArray("'@SUM(1)");
    // The mark goes in front of the equals sign first; the comma and quotes then wrap the marked
    // text, so the apostrophe ends up inside the outer quotes.
    QTest::newRow("formula with a comma, quoted after the mark")
        << "=HYPERLINK(\"http://x\",\"y\")"
        << QByteArray("\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"");
    QTest::newRow("a sign inside is text") << "pc-01" << QByteArray("pc-01");
    // The raw text decides on the mark: once escaped, this text starts with a backslash, which
    // hides the TAB.
    QTest::newRow("leading TAB") << "\t=1+2" << QByteArray("'\\x09=1+2");
    QTest::newRow("leading CR") << "\r=1+2" << QByteArray("'\\x0D=1+2");
    QTest::newRow("leading LF") << "\n=1+2" << QByteArray("'\\x0A=1+2");
    QTest::newRow("leading blank") << " =1+2" << QByteArray("' =1+2");
    QTest::newRow("full-width equals") << "＝SUM(A1)" << QByteArray("'＝SUM(A1)");
    QTest::newRow("full-width plus") << "＋81" << QByteArray("'＋81");
    QTest::newRow("full-width minus") << "－2" << QByteArray("'－2");
    QTest::newRow("full-width at") << "＠SUM(1)" << QByteArray("'＠SUM(1)");
    // A literal would end at its NUL, so the text is joined from parts. The digit 0 right after it
    // shows that the escape has two hex digits and stops there.
    QTest::newRow("NUL and VT inside") << QString("pc") + QChar(0) + "0\v1"
                                       << QByteArray("pc\\x000\\x0B1");
    QTest::newRow("DEL, C1 and a line separator")
        << QString("a\x7f") + QChar(0x85) + QChar(0x2028) << QByteArray("a\\x7F\\x85\\u2028");
    QTest::newRow("escaped and quoted") << "a,\"\x1b" << QByteArray("\"a,\"\"\\x1B\"");
}

void TestCsvExport::fields()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, field);
    QCOMPARE(csvField(text), field);
}

void TestCsvExport::dayAsTable()
{
    const QDate day(2004, 4, 1);
    const QString fail = QStringLiteral("接続が確認できませんでした。");
    // One pass with a point in each state the table shows: no fourth field is answered, the
    // failure text is not answered, and the failure text after Unknown Host is a name not
    // resolved.
    const auto block = [&](const QString &stamp) {
        return QByteArray(75, '-') + "\r\n 0 \r\n" +
               formatLogLine({stamp, "ルーター", "192.168.1.1"}) +
               formatLogLine({stamp, "=cmd|' /C calc'!A0", "192.168.1.20", fail}) +
               formatLogLine({stamp, "pc, 02", "Unknown Host", fail});
    };
    QTemporaryDir dir;
    QFile log(dir.filePath("20040401.log"));
    QVERIFY(log.open(QIODevice::WriteOnly));
    // The torn tail has no name, address or line break; it yields no row and leaves the status at
    // Read.
    log.write(block("2004/04/01") + block("2004/04/01 9:05:03") + "2004/04/01 9:05  torn");
    // QFile buffers its writes, so the log must be closed before the export opens it by name.
    log.close();
    const QString target = dir.filePath("out.csv");
    // Points 0 to 5 as the point table names them: the router is point 3, the others in none.
    const QStringList points{"インターネット", "ループバック", "pc01", "ルーター", "未使用", "未使用"};
    const LogFileRead r = exportDailyLogCsv(log.fileName(), day, target, points);
    QCOMPARE(r.status, LogFileRead::Read);
    QFile csv(target);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray expected = "\xEF\xBB\xBF"
                                "日時,番号,監視ポイント,アドレス,状態\r\n"
                                "2004/04/01,3,ルーター,192.168.1.1,応答あり\r\n"
                                "2004/04/01,,'=cmd|' /C calc'!A0,192.168.1.20,応答なし\r\n"
                                "2004/04/01,,\"pc, 02\",Unknown Host,名前解決できず\r\n"
                                "2004/04/01 9:05:03,3,ルーター,192.168.1.1,応答あり\r\n"
                                "2004/04/01 9:05:03,,'=cmd|' /C calc'!A0,192.168.1.20,応答なし\r\n"
                                "2004/04/01 9:05:03,,\"pc, 02\",Unknown Host,名前解決できず\r\n";
    QCOMPARE(QString::fromUtf8(csv.readAll()), QString::fromUtf8(expected));

    // Nothing to read: nothing written. A folder that is not there: told, with its errno.
    const QString other = dir.filePath("other.csv");
    QCOMPARE(exportDailyLogCsv(dir.filePath("none.log"), day, other, points).status,
             LogFileRead::Missing);
    QVERIFY(!QFile::exists(other));
    // The log can be read here, so the ENOENT comes from the target's folder.
    const LogFileRead denied = exportDailyLogCsv(log.fileName(), day, dir.filePath("no/out.csv"), points);
    QCOMPARE(denied.status, LogFileRead::NotWritten);
    QCOMPARE(denied.error, ENOENT);
}

QTEST_GUILESS_MAIN(TestCsvExport)
#include "tst_csvexport.moc"
