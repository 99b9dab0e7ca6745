/*
 * Checks the daily log's text layout and the files it leaves on disk. The layout tests call the
 * formatting functions directly: column widths, time stamps and single lines. The file tests run
 * CheckStatus with a fake clock, a fake prober and recording views, then read the bytes back from
 * a LOG folder below the current directory. That folder lives in a temporary directory which
 * init() makes current, so the file tests depend on init() and cleanup() running around them.
 */
#include "FakeClock.h"
#include "FakeProber.h"
#include "RecordingViews.h"
#include "log/DailyLog.h"
#include "monitor/Pass.h"
#include "core/PublicModule.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <iconv.h>
#include <optional>

using namespace quorvel;

class TestDailyLog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void columns_data();
    void columns();
    void columnsOverWholeCp932Table();
    void dateTime_data();
    void dateTime();
    void exampleLine();
    void passBlockBytes();
    void midnightAndDayOfStart_data();
    void midnightAndDayOfStart();
    void negativeViewModeAndAppend();
    void unwritableLogKeepsPass();

private:
    PublicModule configured();
    QByteArray readLog(const QString &day);
    // Made in init() and deleted in cleanup(), which removes the folder with its logs, so no test
    // sees the files of another.
    QTemporaryDir *m_dir = nullptr;
    QString m_old;
};

// QTest calls this before each test function and each data row. The tests and readLog() name the
// log by the relative path LOG/, so the current directory has to change before a pass runs.
void TestDailyLog::init()
{
    m_dir = new QTemporaryDir;
    m_old = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
    QDir().mkdir("LOG");
}

void TestDailyLog::cleanup()
{
    // Back to the old directory first: relative paths would lead nowhere once the current
    // directory is deleted.
    QDir::setCurrent(m_old);
    delete m_dir;
}

// Six points that cover the cases a pass meets: ordinary addresses, a name that was not resolved,
// and two points that are not monitored. The last two get no line in the log, so a full pass
// writes four lines.
PublicModule TestDailyLog::configured()
{
    PublicModule s;
    s.applyDefaultSettings();
    const char *rows[6][2] = {{"インターネット", "192.0.2.1"}, {"ループバック", "127.0.0.1"},
                              {"PC01", "192.168.1.20"},        {"未使用", "Not Monitoring"},
                              {"router", "Unknown Host"},      {"未使用", "Not Monitoring"}};
    for (int i = 0; i < 6; ++i) {
        s.strPoint[i][0] = QString::fromUtf8(rows[i][0]);
        s.strPoint[i][1] = QString::fromUtf8(rows[i][1]);
    }
    return s;
}

// Gives empty bytes when the file cannot be opened, the same as for an empty file. Tests that care
// about the difference ask QFile::exists().
QByteArray TestDailyLog::readLog(const QString &day)
{
    QFile f("LOG/" + day + ".log");
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void TestDailyLog::columns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("columns");
    QTest::newRow("ascii") << "PC01" << 4;
    QTest::newRow("full-width katakana") << "ルーター" << 8;
    QTest::newRow("circled digit") << "監視端末①" << 10;
    // One column per character, although each takes three bytes in UTF-8: width follows the CP932
    // bytes, not the bytes written.
    QTest::newRow("half-width katakana") << "ﾙｰﾀｰ" << 4;
    QTest::newRow("not in CP932, narrow") << "é" << 1;
    // One character in two UTF-16 units; the width is counted for the whole character.
    QTest::newRow("not in CP932, wide") << "😀" << 2;
    QTest::newRow("not in CP932, wide hangul") << "한" << 2;
    // Held by CP932 as the bytes of their full-width forms, refused by Qt's encoder.
    QTest::newRow("cent sign") << "¢" << 2;
    QTest::newRow("pound sign") << "£" << 2;
    QTest::newRow("not sign") << "¬" << 2;
    QTest::newRow("double vertical line") << "‖" << 2;
    QTest::newRow("minus sign") << "−" << 2;
    QTest::newRow("em dash") << "—" << 2;
    QTest::newRow("five in a name") << "¢£¬‖−A" << 11;
}

void TestDailyLog::columns()
{
    QFETCH(QString, text);
    QFETCH(int, columns);
    QCOMPARE(logColumns(text), columns);
}

namespace
{
// Converts with glibc's iconv; the bytes out, or nothing when the input is refused.
std::optional<QByteArray> convert(iconv_t cd, const char *in, size_t size)
{
    // Puts the converter back into its initial state, so that input refused in an earlier call
    // cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Room enough for one or two characters, in UTF-32 or in CP932, which is all the callers pass
    // in.
    char out[16];
    char *src = const_cast<char *>(in);
    char *dst = out;
    size_t left = sizeof out;
    if (iconv(cd, &src, &size, &dst, &left) == size_t(-1) || size != 0)
        return std::nullopt;
    return QByteArray(out, dst - out);
}
} // namespace

// Every character of CP932, as glibc's "CP932" decodes each byte sequence, takes as many
// columns as it has bytes; so does every character glibc can encode into CP932 (which adds
// the one-way mappings such as ¢ → 0x8191).
void TestDailyLog::columnsOverWholeCp932Table()
{
    // Naming the byte order keeps iconv from putting a byte order mark in front of the output. The
    // four bytes are copied straight into a char32_t, which assumes a little-endian machine.
    iconv_t decoder = iconv_open("UTF-32LE", "CP932");
    iconv_t encoder = iconv_open("CP932", "UTF-32LE");
    QVERIFY2(decoder != iconv_t(-1) && encoder != iconv_t(-1), "glibc has no CP932 converter");
    QMap<char32_t, int> table;
    const auto decode = [&](const QByteArray &bytes) {
        const auto out = convert(decoder, bytes.constData(), size_t(bytes.size()));
        // Four bytes are exactly one character. A pair such as 0xB1 0x41 is a half-width katakana
        // followed by "A", decodes to eight bytes and is passed over here; the single bytes are
        // entered by the first loop.
        if (out && out->size() == 4) {
            char32_t c;
            std::memcpy(&c, out->constData(), 4);
            table.insert(c, int(bytes.size()));
        }
    };
    for (int b = 0; b < 0x100; ++b)
        decode(QByteArray(1, char(b)));
    for (int lead = 0x81; lead <= 0xFC; ++lead)
        for (int trail = 0x40; trail <= 0xFC; ++trail)
            decode(QByteArray(1, char(lead)) + char(trail));
    // Without a lower bound, a converter that decoded next to nothing would let the comparison
    // pass on a nearly empty table.
    QVERIFY(table.size() > 7000);
    // Mismatches are collected and reported together at the end, so one failed run lists them all.
    QStringList wrong;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const char32_t c = it.key();
        if (c >= 0x20 && c != 0x7F && logColumns(QString::fromUcs4(&c, 1)) != it.value())
            wrong << QStringLiteral("U+%1").arg(uint(c), 4, 16, QChar('0'));
    }
    int encodable = 0;
    for (char32_t c = 0x20; c < 0x110000; ++c) {
        // Surrogates are not characters on their own, and DEL is a control character without a
        // width to compare.
        if ((c >= 0xD800 && c < 0xE000) || c == 0x7F)
            continue;
        const auto out = convert(encoder, reinterpret_cast<const char *>(&c), 4);
        if (!out || out->isEmpty()) // refused, or dropped without a trace (tag characters)
            continue;
        ++encodable;
        if (logColumns(QString::fromUcs4(&c, 1)) != out->size())
            wrong << QStringLiteral("U+%1 (encoded)").arg(uint(c), 4, 16, QChar('0'));
    }
    iconv_close(decoder);
    iconv_close(encoder);
    QVERIFY(encodable > 7000);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(' ')));
}

void TestDailyLog::dateTime_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("shown");
    QTest::newRow("midnight") << QTime(0, 0) << "2004/04/01";
    QTest::newRow("half a second past midnight") << QTime(0, 0, 0, 500) << "2004/04/01";
    // The whole second 0:00:00 shows the date alone, whatever its milliseconds; the time appears
    // from 0:00:01 on.
    QTest::newRow("last millisecond of the midnight second") << QTime(0, 0, 0, 999) << "2004/04/01";
    QTest::newRow("one second past midnight") << QTime(0, 0, 1) << "2004/04/01 0:00:01";
    QTest::newRow("one minute past midnight") << QTime(0, 1, 0) << "2004/04/01 0:01:00";
    QTest::newRow("noon") << QTime(12, 0) << "2004/04/01 12:00:00";
    QTest::newRow("milliseconds never rounded up")
        << QTime(23, 59, 59, 999) << "2004/04/01 23:59:59";
}

void TestDailyLog::dateTime()
{
    QFETCH(QTime, time);
    QFETCH(QString, shown);
    QCOMPARE(formatLogDateTime(QDateTime(QDate(2004, 4, 1), time)), shown);
}

// Fields start at zones of 14 columns. The stamp has 18 characters, so the name starts at 28;
// "PC01" ends at 32, so the address starts at 42; it ends at 54, so the text starts at 56. What
// stands before the text is ASCII, so byte offsets equal columns.
void TestDailyLog::exampleLine()
{
    const QByteArray line = formatLogLine(
        {"2004/04/01 9:05:03", "PC01", "192.168.1.20", "接続が確認できませんでした。"});
    QCOMPARE(line.indexOf("PC01"), 28);         // column 29
    QCOMPARE(line.indexOf("192.168.1.20"), 42); // column 43
    QCOMPARE(line.indexOf("接続"), 56);         // column 57
    QVERIFY(line.endsWith("。\r\n"));
    // A field that fills its zone exactly still gets a full zone of spaces.
    QCOMPARE(formatLogLine({"12345678901234", "x"}),
             QByteArray("12345678901234" + QByteArray(14, ' ') + "x\r\n"));
    // Wide characters count as two columns.
    QCOMPARE(formatLogLine({"ルーター", "x"}), ("ルーター" + QByteArray(6, ' ') + "x\r\n"));
}

void TestDailyLog::passBlockBytes()
{
    PublicModule s = configured();
    FakeClock clock;
    DailyLog log(clock);
    FakeProber prober;
    // One address answers, so the other three monitored points get the failure text as a fourth
    // field. The expected padding follows from the widths: "インターネット" fills 14 columns and gets 14
    // blanks, "ループバック" takes 12 and gets 2.
    prober.answering = {"127.0.0.1"};
    RecordingViews views;
    const PassReport r = CheckStatus(s, prober, views, &log);
    QVERIFY(r.logError.isEmpty());
    const QByteArray sp10(10, ' ');
    const QByteArray expected =
        QByteArray(75, '-') + "\r\n" + " 0 \r\n" + "2004/04/01 9:05:03" + sp10 + "インターネット" +
        QByteArray(14, ' ') + "192.0.2.1" + QByteArray(5, ' ') +
        "接続が確認できませんでした。\r\n" + "2004/04/01 9:05:03" + sp10 + "ループバック" +
        QByteArray(2, ' ') + "127.0.0.1\r\n" + "2004/04/01 9:05:03" + sp10 + "PC01" + sp10 +
        "192.168.1.20" + QByteArray(2, ' ') + "接続が確認できませんでした。\r\n" +
        "2004/04/01 9:05:03" + sp10 + "router" + QByteArray(8, ' ') + "Unknown Host" +
        QByteArray(2, ' ') + "接続が確認できませんでした。\r\n";
    QCOMPARE(readLog("20040401"), expected);
}

void TestDailyLog::midnightAndDayOfStart_data()
{
    QTest::addColumn<int>("milliseconds");
    QTest::newRow("clock on the second") << 0;
    QTest::newRow("clock half a second past") << 500;
}

void TestDailyLog::midnightAndDayOfStart()
{
    QFETCH(int, milliseconds);
    PublicModule s = configured();
    // Leaves points 0 and 1, so the block has two lines, one on each side of the midnight second.
    s.strPoint[2][1] = s.strPoint[4][1] = kMarkerNotMonitoring;
    FakeClock clock;
    clock.current = QDateTime(QDate(2004, 4, 1), QTime(23, 59, 59, milliseconds));
    clock.stepSeconds = 1; // the date is read at the start, the lines come after midnight
    DailyLog log(clock);
    FakeProber prober;
    RecordingViews views;
    CheckStatus(s, prober, views, &log);
    const QByteArray block = readLog("20040401");
    // The clock gives 23:59:59 for the file name, then 0:00:00 for the first line and 0:00:01 for
    // the second. The first stamp is therefore the date alone, 10 columns and 4 blanks, in the
    // file of the day before.
    QVERIFY(block.contains("\r\n2004/04/02" + QByteArray(4, ' ') + "インターネット"));
    QVERIFY(block.contains("\r\n2004/04/02 0:00:01" + QByteArray(10, ' ') + "ループバック"));
    QVERIFY(!QFile::exists("LOG/20040402.log"));
    // The next pass belongs to the new day.
    CheckStatus(s, prober, views, &log);
    QVERIFY(QFile::exists("LOG/20040402.log"));
    QCOMPARE(formatLogDateTime(QDateTime(QDate(2004, 4, 1), QTime(0, 0))), QString("2004/04/01"));
}

void TestDailyLog::negativeViewModeAndAppend()
{
    PublicModule s = configured();
    FakeClock clock;
    DailyLog log(clock);
    FakeProber prober;
    RecordingViews views;
    s.intViewMode = 1;
    CheckStatus(s, prober, views, &log);
    s.intViewMode = -3;
    CheckStatus(s, prober, views, &log);
    const QByteArray text = readLog("20040401");
    QVERIFY(text.startsWith(QByteArray(75, '-') + "\r\n 1 \r\n"));
    // The sign takes the place of the leading blank, so 1 is written as " 1 " and -3 as "-3 ".
    QVERIFY(text.contains("\r\n" + QByteArray(75, '-') + "\r\n-3 \r\n"));
    // count() also finds overlapping matches, so a separator of 76 dashes would count twice: two
    // blocks, each with exactly 75.
    QCOMPARE(text.count(QByteArray(75, '-')), 2);
}

void TestDailyLog::unwritableLogKeepsPass()
{
    // rmdir works because init() left the folder empty. With a plain file named LOG the log cannot
    // be opened, even by root, whom permission bits would not stop.
    QDir().rmdir("LOG");
    QFile file("LOG");
    QVERIFY(file.open(QIODevice::WriteOnly)); // a file where the folder belongs
    file.close();
    PublicModule s = configured();
    FakeClock clock;
    DailyLog log(clock);
    FakeProber prober;
    RecordingViews views;
    const PassReport r = CheckStatus(s, prober, views, &log);
    QVERIFY(r.logError.contains("20040401.log"));
    // All six points still reach the views, including the two that are not monitored: a log error
    // must not cut the pass short.
    QCOMPARE(views.writes.filter("cui.status(").size(), 6);
    // Once the folder is back, the next pass logs again and reports no error.
    QFile::remove("LOG");
    QDir().mkdir("LOG");
    // The same DailyLog object goes on, so it must not hold on to the failure.
    QVERIFY(CheckStatus(s, prober, views, &log).logError.isEmpty());
    QVERIFY(!readLog("20040401").isEmpty());
}

QTEST_GUILESS_MAIN(TestDailyLog)
#include "tst_dailylog.moc"
