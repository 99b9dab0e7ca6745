/*
 * Checks the daily log down to the byte. A status pass runs against a fake clock, a fake prober
 * and recording views while a DailyLog writes to a file named after the day, which is then read
 * back. Log paths are relative, so init() makes a fresh temporary folder the current directory
 * before a test and cleanup() restores the old one. The column and line formatting functions are
 * also tested directly, without a pass.
 */
#include "FakeClock.h"
#include "FakeProber.h"
#include "RecordingViews.h"
#include "core/DailyLog.h"
#include "core/ModuleStatus.h"
#include "core/PublicModule.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;

class TestDailyLog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void columns_data();
    void columns();
    void exampleLine();
    void passBlockBytes();
    void midnightAndDayOfStart();
    void negativeViewModeAndAppend();
    void unwritableLogKeepsPass();

private:
    PublicModule configured();
    QByteArray readLog(const QString &day);
    QTemporaryDir *m_dir = nullptr;
    QString m_old;
};

void TestDailyLog::init()
{
    m_dir = new QTemporaryDir;
    m_old = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
    QDir().mkdir("LOG");
}

void TestDailyLog::cleanup()
{
    // Leave the folder before deleting it, or the process would be left standing in a directory
    // that no longer exists.
    QDir::setCurrent(m_old);
    delete m_dir;
}

PublicModule TestDailyLog::configured()
{
    PublicModule s;
    s.applyDefaultSettings();
    // The two Not Monitoring rows must give no log line; the Unknown Host row is still logged as
    // not reached.
    const char *rows[6][2] = {{"インターネット", "192.0.2.1"}, {"ループバック", "127.0.0.1"},
                              {"PC01", "192.168.1.20"},        {"未使用", "Not Monitoring"},
                              {"router", "Unknown Host"},      {"未使用", "Not Monitoring"}};
    for (int i = 0; i < 6; ++i) {
        s.strPoint[i][0] = QString::fromUtf8(rows[i][0]);
        s.strPoint[i][1] = QString::fromUtf8(rows[i][1]);
    }
    return s;
}

QByteArray TestDailyLog::readLog(const QString &day)
{
    QFile f("LOG/" + day + ".log");
    // A missing file and an empty one both come back as empty bytes.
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
    QTest::newRow("half-width katakana") << "ﾙｰﾀｰ" << 4;
    // Characters that CP932 lacks are counted by their display width: é takes 1 column, the emoji
    // and 한 take 2.
    QTest::newRow("not in CP932, narrow") << "é" << 1;
    QTest::newRow("not in CP932, wide") << "😀" << 2;
    QTest::newRow("not in CP932, wide hangul") << "한" << 2;
}

void TestDailyLog::columns()
{
    QFETCH(QString, text);
    QFETCH(int, columns);
    QCOMPARE(logColumns(text), columns);
}

void TestDailyLog::exampleLine()
{
    const QByteArray line = formatLogLine(
        {"2004/04/01 9:05:03", "PC01", "192.168.1.20", "接続が確認できませんでした。"});
    // Fields start on 14-column zones. The 18-column time ends in the second zone, so 10 spaces
    // lead to offset 28; PC01 is then padded up to 42 and the address up to 56.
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
    prober.answering = {"127.0.0.1"};
    RecordingViews views;
    const PassResult r = CheckStatus(s, prober, views, &log);
    QVERIFY(r.logError.isEmpty());
    const QByteArray sp10(10, ' ');
    // Padding follows the zones: インターネット is 14 columns wide and gets 14 spaces, ループバック is 12 and
    // gets 2, router is 6 and gets 8. The answered point ends right after its address, with no
    // padding or message.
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

void TestDailyLog::midnightAndDayOfStart()
{
    PublicModule s = configured();
    s.strPoint[2][1] = s.strPoint[4][1] = kMarkerNotMonitoring;
    FakeClock clock;
    clock.current = QDateTime(QDate(2004, 4, 1), QTime(23, 59, 59));
    clock.stepSeconds = 1; // the date is read at the start, the lines come after midnight
    DailyLog log(clock);
    FakeProber prober;
    RecordingViews views;
    CheckStatus(s, prober, views, &log);
    const QByteArray block = readLog("20040401");
    // At exactly 0:00:00 the time is dropped, leaving a 10-column date and 4 spaces; the following
    // line, one second later, has the full 18 columns and 10 spaces.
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
    // The view mode keeps a place for the sign in front: 1 is written with a leading space, -3
    // without.
    QVERIFY(text.startsWith(QByteArray(75, '-') + "\r\n 1 \r\n"));
    QVERIFY(text.contains("\r\n" + QByteArray(75, '-') + "\r\n-3 \r\n"));
    // Two rulers show that the second pass appended to the file and did not replace the first
    // block.
    QCOMPARE(text.count(QByteArray(75, '-')), 2);
}

void TestDailyLog::unwritableLogKeepsPass()
{
    QDir().rmdir("LOG");
    QFile file("LOG");
    QVERIFY(file.open(QIODevice::WriteOnly)); // a file where the folder belongs
    file.close();
    PublicModule s = configured();
    FakeClock clock;
    DailyLog log(clock);
    FakeProber prober;
    RecordingViews views;
    const PassResult r = CheckStatus(s, prober, views, &log);
    QVERIFY(r.logError.contains("20040401.log"));
    // A failed log must not cut the pass short: all six points still get their status written.
    QCOMPARE(views.writes.filter("cui.status(").size(), 6);
    // Once the folder is back, the next pass logs again and reports no error.
    QFile::remove("LOG");
    QDir().mkdir("LOG");
    // The same DailyLog object runs again, so the earlier failure must not stay with it.
    QVERIFY(CheckStatus(s, prober, views, &log).logError.isEmpty());
    QVERIFY(!readLog("20040401").isEmpty());
}

QTEST_GUILESS_MAIN(TestDailyLog)
#include "tst_dailylog.moc"
