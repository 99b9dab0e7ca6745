#include "log/DailyLog.h"
#include "log/DayCache.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;

namespace
{

const QDate kDay(2004, 4, 1);

QByteArray block(int minute, const QString &name = QStringLiteral("pc01"))
{
    return QByteArray(75, '-') + "\r\n 0 \r\n" +
           formatLogLine({formatLogDateTime(QDateTime(kDay, QTime(9, minute))), name,
                          "192.168.1.20"});
}

void write(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode)
{
    QFile f(path);
    QVERIFY(f.open(mode));
    f.write(bytes);
}

} // namespace

class TestDayCache : public QObject
{
    Q_OBJECT
private slots:
    void readAgainOnlyWhenChanged_data();
    void readAgainOnlyWhenChanged();
};

void TestDayCache::readAgainOnlyWhenChanged_data()
{
    // The file is read once (up to `until`), changed as the row says, and asked for again
    // (up to `again`): is it read again, and how many passes does the answer hold?
    QTest::addColumn<int>("until");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("again");
    QTest::addColumn<bool>("reread");
    QTest::addColumn<int>("passes");
    const int all = std::numeric_limits<qint32>::max(), nine30 = 9 * 3600 + 30 * 60;
    QTest::newRow("unchanged") << all << "none" << all << false << 2;
    QTest::newRow("grown, read whole") << all << "append" << all << true << 3;
    QTest::newRow("grown past this run's start") << nine30 << "append" << nine30 << false << 2;
    QTest::newRow("replaced by a file of the same size")
        << nine30 << "replace" << nine30 << true << 2;
    QTest::newRow("cut shorter") << nine30 << "shorten" << nine30 << true << 1;
    QTest::newRow("asked up to another time") << nine30 << "none" << 9 * 3600 + 60 << true << 1;
    QTest::newRow("removed") << all << "remove" << all << false << 0;
}

void TestDayCache::readAgainOnlyWhenChanged()
{
    QFETCH(int, until);
    QFETCH(QString, change);
    QFETCH(int, again);
    QFETCH(bool, reread);
    QFETCH(int, passes);
    QTemporaryDir dir;
    const QString path = dir.filePath("20040401.log");
    write(path, block(0) + block(1), QIODevice::WriteOnly);
    DayCache cache;
    QCOMPARE(cache.read(path, kDay, until)->history.rows().value(0).passes, 2);
    QCOMPARE(cache.fileReads(), 1);
    if (change == "append") {
        write(path, block(40), QIODevice::Append);
    } else if (change == "replace") {
        write(dir.filePath("new"), block(0, "pc02") + block(1, "pc02"), QIODevice::WriteOnly);
        QVERIFY(::rename(QFile::encodeName(dir.filePath("new")).constData(),
                         QFile::encodeName(path).constData()) == 0);
    } else if (change == "shorten") {
        write(path, block(0), QIODevice::WriteOnly | QIODevice::Truncate);
    } else if (change == "remove") {
        QVERIFY(QFile::remove(path));
    }
    const auto read = cache.read(path, kDay, again);
    QCOMPARE(cache.fileReads(), reread ? 2 : 1);
    QCOMPARE(read->history.rows().value(0).passes, passes);
    if (change == "remove")
        QCOMPARE(read->status, LogFileRead::Missing);
}

QTEST_GUILESS_MAIN(TestDayCache)
#include "tst_daycache.moc"
