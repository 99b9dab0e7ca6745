#include "FileOverride.h"
#include "UiFixture.h"
#include "ui/frmCUI.h"

#include <QLabel>
#include <QStorageInfo>

using namespace quorvel;

namespace
{

// A DHCP configuration: every tick rewrites the point table file.
void startDhcp(UiFixture &f)
{
    f.writeDhcpConfig();
    f.program->start();
    UiFixture::settle();
}

void fillDisk()
{
    QFile filler("filler");
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    for (int size = 65536; size >= 1; size /= 2) {
        const QByteArray block(size, 'x');
        while (filler.write(block) == block.size()) {
        }
    }
}

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT
private slots:
    void savesFail_data();
    void savesFail();
    void logTornByFullDisk();
    void logFolderGoneWhileRunning_data();
    void logFolderGoneWhileRunning();
    void unreadableConfigurationAtStart_data();
    void unreadableConfigurationAtStart();
};

void TestFaults::savesFail_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("read-only working folder") << "readonly";
    QTest::newRow("full disk") << "full";
}

void TestFaults::savesFail()
{
    QFETCH(QString, fault);
    const QString fullDir = qEnvironmentVariable("QUORVEL_FULL_DIR");
    if (fault == "full" && fullDir.isEmpty())
        QSKIP("needs a tiny tmpfs: run through fulldisk_test.sh as root");
    UiFixture f(fault == "full" ? fullDir : QString());
    startDhcp(f);
    const QByteArray table = WorkDir::read("Environment.ini");
    const QByteArray settings = WorkDir::read("Quorvel.ini");
    if (fault == "full") {
        fillDisk();
        QCOMPARE(QStorageInfo(QDir::currentPath()).bytesAvailable(), 0);
    } else
        f.dir.setReadOnly(true);
    {
        FileOverrideOff off;
        f.prober.answering.clear();
        f.resolver.table.insert("pc01", {"127.0.0.6"}); // the table changes: it is written
        for (int k = 0; k < 3; ++k) {
            f.program->monitor().tick();
            UiFixture::settle();
        }
        QCOMPARE(f.program->window<frmCUI>().lblStatus[2]->text(),
                 QString("警告！")); // monitoring goes on
        QCOMPARE(f.boxes.count("Environment.ini"), 1);
        f.program->window<frmCUI>().close();
        UiFixture::settle();
    }
    f.dir.setReadOnly(false);
    QVERIFY(f.program->run().finished());
    QCOMPARE(f.boxes.count("Quorvel.ini"), 1);
    QCOMPARE(WorkDir::read("Environment.ini"), table);
    QCOMPARE(WorkDir::read("Quorvel.ini"), settings);
    QFile::remove("filler");
}

// A block cut short by a full disk is told with its reason, and the next block, once there is
// room again, starts on a line of its own.
void TestFaults::logTornByFullDisk()
{
    const QString fullDir = qEnvironmentVariable("QUORVEL_FULL_DIR");
    if (fullDir.isEmpty())
        QSKIP("needs a tiny tmpfs: run through fulldisk_test.sh as root");
    UiFixture f(fullDir);
    f.writeConfig();
    f.program->start();
    UiFixture::settle();
    f.program->monitor().tick();
    UiFixture::settle();
    const QString day = QStringLiteral("LOG/20040401.log");
    QVERIFY(WorkDir::read(day).endsWith("\r\n"));
    fillDisk();
    {
        // The only room left is in the log's last page: leave 10 bytes of it, so that the
        // next block header is cut after 10 of its 75 dashes.
        QFile log(day);
        QVERIFY(log.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered));
        const qint64 size = log.size();
        qint64 room = 0;
        while (log.write("x", 1) == 1)
            ++room;
        QVERIFY(log.resize(size));
        QVERIFY2(room > 12, qPrintable(QString::number(room)));
        QCOMPARE(log.write(QByteArray(room - 12, 'x') + "\r\n"), room - 10);
    }
    f.program->monitor().tick();
    UiFixture::settle();
    QCOMPARE(f.boxes.count("（ディスクの空き容量が足りません）"), 1);
    QVERIFY(WorkDir::read(day).endsWith("x\r\n" + QByteArray(10, '-')));
    QFile::remove("filler");
    f.program->monitor().tick();
    UiFixture::settle();
    const QByteArray text = WorkDir::read(day);
    const QByteArray dashes(75, '-');
    QVERIFY(text.contains("x\r\n" + QByteArray(10, '-') + "\r\n" + dashes + "\r\n 0 \r\n"));
    for (qsizetype at = text.indexOf(dashes); at >= 0; at = text.indexOf(dashes, at + 75))
        QVERIFY2(at == 0 || text.mid(at - 2, 2) == "\r\n", qPrintable(QString::number(at)));
    QVERIFY(text.endsWith("\r\n"));
    QCOMPARE(f.boxes.shown.size(), 1);
}

void TestFaults::logFolderGoneWhileRunning_data()
{
    QTest::addColumn<bool>("replacedByFile");
    QTest::newRow("removed") << false;
    QTest::newRow("replaced by a file") << true;
}

void TestFaults::logFolderGoneWhileRunning()
{
    QFETCH(bool, replacedByFile);
    UiFixture f;
    f.writeConfig();
    f.program->start();
    QDir("LOG").removeRecursively();
    if (replacedByFile)
        WorkDir::write("LOG", "x");
    f.prober.answering = {"127.0.0.3"};
    f.program->monitor().tick();
    f.program->monitor().tick();
    UiFixture::settle();
    QCOMPARE(f.program->window<frmCUI>().lblStatus[3]->text(), QString("接続確認"));
    QCOMPARE(f.program->window<frmCUI>().lblStatus[1]->text(), QString("警告！"));
    QCOMPARE(f.boxes.count("LOG"), 1);
    QCOMPARE(QFileInfo("LOG").isFile(), replacedByFile);
}

void TestFaults::unreadableConfigurationAtStart_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("point table replaced by a folder") << "folder";
    QTest::newRow("point table unreadable") << "unreadable";
}

void TestFaults::unreadableConfigurationAtStart()
{
    QFETCH(QString, fault);
    UiFixture f;
    WorkDir::write("Quorvel.ini", settingsFile());
    if (fault == "folder") {
        QDir().mkdir("Environment.ini");
    } else {
        WorkDir::write("Environment.ini", pointTableFile());
        QFile::setPermissions("Environment.ini", QFile::Permissions());
    }
    {
        FileOverrideOff off;
        f.program->start();
        UiFixture::settle();
    }
    QCOMPARE(f.boxes.shown.size(), 1);
    QVERIFY(f.boxes.shown[0].text.contains("Environment.ini"));
    QVERIFY(f.program->run().finished());
    QCOMPARE(f.program->run().exitStatus(), 1);
    QCOMPARE(WorkDir::read("Quorvel.ini"), settingsFile());
    if (fault == "folder") {
        QVERIFY(QFileInfo("Environment.ini").isDir());
    } else {
        QFile::setPermissions("Environment.ini", QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(WorkDir::read("Environment.ini"), pointTableFile());
    }
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
