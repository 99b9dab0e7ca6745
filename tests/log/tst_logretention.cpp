#include "log/LogRetention.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;

namespace
{

// The program's own day files, and what else a log folder may hold.
const QStringList kOwn = {"20040320.log", "20040325.log", "20040330.log", "20040331.log"};
const QStringList kOthers = {"20040310.log",   // a link to a file outside
                             "20040311.log",   // a file with a second name ...
                             "twin",           // ... which is this one
                             "20040312.log",   // a folder
                             "20040313.txt",  "20040231.log", "notes.log", "200403141.log",
                             "x20040301.log", "20040301.log.bak"};

void write(const QString &path, const QByteArray &bytes = "-")
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestLogRetention : public QObject
{
    Q_OBJECT
private slots:
    void onlyOwnOldFiles_data();
    void onlyOwnOldFiles();
};

void TestLogRetention::onlyOwnOldFiles_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("keepDays");
    QTest::addColumn<QStringList>("removed");
    const QDate april1(2004, 4, 1);
    QTest::newRow("keep all") << april1 << 0 << QStringList{};
    QTest::newRow("a week") << april1 << 7 << QStringList{"20040320.log", "20040325.log"};
    QTest::newRow("today only") << april1 << 1 << kOwn;
    QTest::newRow("the longest") << april1 << kKeepDaysMax << QStringList{};
    QTest::newRow("beyond the longest: keep all") << april1 << kKeepDaysMax + 1 << QStringList{};
    QTest::newRow("a few days after the newest")
        << QDate(2004, 4, 3) << 7 << QStringList{"20040320.log", "20040325.log"};
    QTest::newRow("today earlier than the newest: a clock set back")
        << QDate(2004, 3, 30) << 1 << QStringList{};
    QTest::newRow("today long after the newest: a clock set forward")
        << QDate(2004, 3, 31).addDays(kRetentionClockSlackDays) << 1 << QStringList{};
}

void TestLogRetention::onlyOwnOldFiles()
{
    QFETCH(QDate, today);
    QFETCH(int, keepDays);
    QFETCH(QStringList, removed);
    QTemporaryDir dir;
    const QString log = dir.filePath("LOG");
    QVERIFY(QDir().mkdir(log));
    for (const QString &name : kOwn)
        write(log + "/" + name);
    write(dir.filePath("outside.log"), "not ours");
    QVERIFY(QFile::link(dir.filePath("outside.log"), log + "/20040310.log"));
    write(log + "/20040311.log", "two names");
    QCOMPARE(::link(QFile::encodeName(log + "/20040311.log").constData(),
                    QFile::encodeName(log + "/twin").constData()),
             0);
    QVERIFY(QDir().mkdir(log + "/20040312.log"));
    for (const QString &name : kOthers.sliced(4))
        write(log + "/" + name);

    const RetentionResult r = removeOldDayFiles(log, today, keepDays);
    QCOMPARE(r.removed, removed);
    QVERIFY(r.failed.isEmpty());
    QStringList left = QDir(log).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    QStringList expected = kOwn + kOthers;
    for (const QString &name : removed)
        expected.removeAll(name);
    left.sort();
    expected.sort();
    QCOMPARE(left, expected);
    QCOMPARE(QFile(dir.filePath("outside.log")).size(), 8);
}

QTEST_GUILESS_MAIN(TestLogRetention)
#include "tst_logretention.moc"
