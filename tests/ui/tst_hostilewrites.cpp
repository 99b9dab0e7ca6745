#include "UiFixture.h"
#include "ui/frmCUI.h"

#include <QLabel>

#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;

// The program runs as root in a working folder that another user can write to, and that
// user swaps the files it writes for links into a system folder while it runs. Run by
// hostile_test.sh inside a private mount namespace, where the system folder is a scratch
// copy bind-mounted over the real one; the script checks afterwards that not one byte of it
// changed.

namespace
{

constexpr uid_t kOtherUser = 65534; // nobody

// Makes path belong to the other user (a link itself, never its target).
void giveAway(const QString &path)
{
    QVERIFY2(lchown(QFile::encodeName(path), kOtherUser, kOtherUser) == 0, qPrintable(path));
}

void linkAsOtherUser(const QString &target, const QString &name)
{
    QFile::remove(name);
    QVERIFY(symlink(QFile::encodeName(target), QFile::encodeName(name)) == 0);
    giveAway(name);
}

QStringList listing(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System |
                                  QDir::Hidden);
}

} // namespace

class TestHostileWrites : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void swappedWhileRunning_data();
    void swappedWhileRunning();

private:
    QString m_system;
    QString m_systemSource; // the same folder outside its bind mount, for hard links
};

void TestHostileWrites::initTestCase()
{
    m_system = qEnvironmentVariable("QUORVEL_SYSTEM_DIR");
    if (m_system.isEmpty() || geteuid() != 0)
        QSKIP("needs root and a scratch system folder: run through hostile_test.sh");
    QVERIFY(QFileInfo::exists(m_system + "/passwd"));
    m_systemSource = qEnvironmentVariable("QUORVEL_SYSTEM_SOURCE", m_system);
}

void TestHostileWrites::swappedWhileRunning_data()
{
    QTest::addColumn<QString>("attack");
    QTest::addColumn<QString>("told");
    QTest::newRow("point table a link to a system file")
        << "table"
        << "Environment.ini」には保存しませんでした（ほかのユーザーが作った";
    QTest::newRow("settings file a link to a system file")
        << "settings"
        << "Quorvel.ini」には保存しませんでした（ほかのユーザーが作った";
    QTest::newRow("LOG a link to the system folder")
        << "log folder"
        << "（「LOG」はほかのユーザーが作ったシンボリックリンクです）";
    QTest::newRow("day's file a link to a system file")
        << "day link"
        << "20040401.log」に書き込めません（シンボリックリンク";
    QTest::newRow("day's file a hard link to a system file")
        << "day hard link"
        << "20040401.log」に書き込めません（ハードリンク";
    QTest::newRow("no link: a name with line breaks stays on its line") << "name"
                                                                        << "";
}

void TestHostileWrites::swappedWhileRunning()
{
    QFETCH(QString, attack);
    QFETCH(QString, told);
    const QByteArray passwd = WorkDir::read(m_system + "/passwd");
    const QStringList system = listing(m_system);
    UiFixture f;
    QFile::setPermissions(f.dir.path(), QFileDevice::Permissions(0x7777)); // rwx for all
    f.writeDhcpConfig(); // every tick saves the point table
    f.program->start();
    UiFixture::settle();
    QVERIFY(QFileInfo("LOG").isDir());
    // A name with line breaks, as the other user would want it in a log line.
    const QString forged = QStringLiteral("intruder:x:0:0::/root:/bin/sh");
    f.program->state().strPoint[2][0] = "pc01\r\n" + forged + "\n";
    if (attack == "table")
        linkAsOtherUser(m_system + "/passwd", "Environment.ini");
    else if (attack == "settings")
        linkAsOtherUser(m_system + "/passwd", "Quorvel.ini");
    else if (attack == "log folder") {
        QDir("LOG").removeRecursively();
        linkAsOtherUser(m_system, "LOG");
    } else if (attack.startsWith("day")) {
        // LOG replaced by a folder of the other user's, open to all.
        QDir("LOG").removeRecursively();
        QVERIFY(QDir().mkdir("LOG"));
        QFile::setPermissions("LOG", QFileDevice::Permissions(0x7777));
        giveAway("LOG");
        if (attack == "day link")
            linkAsOtherUser(m_system + "/passwd", "LOG/20040401.log");
        else if (link(QFile::encodeName(m_systemSource + "/passwd"), "LOG/20040401.log") != 0)
            QSKIP("the working folder is on another file system than the system folder");
    }
    for (int k = 0; k < 2; ++k) {
        f.program->monitor().tick();
        UiFixture::settle();
    }
    f.program->window<frmCUI>().close();
    UiFixture::settle();
    QVERIFY(f.program->run().finished());
    if (told.isEmpty()) {
        QCOMPARE(f.boxes.shown.size(), 0);
        const QByteArray log = WorkDir::read("LOG/20040401.log");
        QVERIFY(log.contains("pc01\\x0D\\x0A" + forged.toUtf8() + "\\x0A "));
        QVERIFY(!log.contains("\n" + forged.toUtf8()));
    } else {
        QVERIFY2(f.boxes.count(told) >= 1, qPrintable(f.boxes.texts().join('\n')));
    }
    QCOMPARE(WorkDir::read(m_system + "/passwd"), passwd);
    QCOMPARE(listing(m_system), system);
}

QTEST_MAIN(TestHostileWrites)
#include "tst_hostilewrites.moc"
