#include "WorkDir.h"
#include "config/FolderLock.h"

#include <QLockFile>
#include <QSysInfo>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

using namespace quorvel;

namespace
{

// The id of a process that has ended and been reaped: no process has it now.
qint64 endedPid()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// A lock file as QLockFile writes it: pid, program, host, machine id, boot id.
QByteArray lockFile(qint64 pid, const QByteArray &host, const QByteArray &machineId)
{
    return QByteArray::number(pid) + "\nquorvel\n" + host + '\n' + machineId + '\n' +
           QSysInfo::bootUniqueId() + '\n';
}

} // namespace

class TestFolderLock : public QObject
{
    Q_OBJECT
private slots:
    void whoHoldsTheFolder_data();
    void whoHoldsTheFolder();
    void heldUntilReleased();
    void folderWithoutRoomForALock();
};

void TestFolderLock::whoHoldsTheFolder_data()
{
    const QByteArray here = QSysInfo::machineHostName().toUtf8();
    const QByteArray machine = QSysInfo::machineUniqueId();
    QTest::addColumn<QByteArray>("left");       // the lock file found, empty for none
    QTest::addColumn<bool>("liveHolderHere");   // a QLockFile of this process holds it
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("elsewhere");
    QTest::newRow("free folder") << QByteArray() << false << int(FolderLock::State::Held) << false;
    QTest::newRow("running copy on this machine")
        << QByteArray() << true << int(FolderLock::State::HeldByOther) << false;
    QTest::newRow("process of this machine that is gone: taken over")
        << lockFile(endedPid(), here, machine) << false << int(FolderLock::State::Held) << false;
    // Whether that process runs cannot be seen from here, whatever its number is here.
    QTest::newRow("another machine sharing the folder: never taken over")
        << lockFile(endedPid(), "office-pc2", "0123456789abcdef0123456789abcdef") << false
        << int(FolderLock::State::HeldByOther) << true;
    QTest::newRow("lock file naming no process: kept")
        << QByteArray("\n\n") << false << int(FolderLock::State::HeldByOther) << false;
}

void TestFolderLock::whoHoldsTheFolder()
{
    QFETCH(QByteArray, left);
    QFETCH(bool, liveHolderHere);
    QFETCH(int, state);
    QFETCH(bool, elsewhere);
    WorkDir dir;
    const QString path = dir.path() + "/" + FolderLock::fileName();
    if (!left.isEmpty())
        WorkDir::write(path, left);
    QLockFile other(path);
    if (liveHolderHere)
        QVERIFY(other.tryLock(0));

    const FolderLock lock = FolderLock::acquire(dir.path());
    QCOMPARE(int(lock.state()), state);
    QCOMPARE(lock.holderElsewhere(), elsewhere);
    QCOMPARE(lock.lockPath(), path);
    const QString text = lock.explanation("quorvel", true);
    if (lock.held()) {
        QVERIFY(text.isEmpty());
        QCOMPARE(WorkDir::read(path).split('\n').value(0), QByteArray::number(getpid()));
        return;
    }
    QVERIFY2(text.startsWith("quorvel: 作業フォルダー「" + dir.path() + "」はほかのプログラム"),
             qPrintable(text));
    if (liveHolderHere) {
        QCOMPARE(lock.holderPid(), qint64(getpid()));
        QVERIFY(text.contains("ホスト " + QSysInfo::machineHostName() + " のプロセス " +
                              QString::number(getpid())));
    }
    if (elsewhere)
        QVERIFY(text.contains("ホスト office-pc2 のプロセス"));
    // Only a lock that will not go by itself asks the user to remove it.
    QCOMPARE(text.contains("ロックファイル「" + path + "」を削除"), !liveHolderHere);
    QCOMPARE(lock.explanation("quorvel", false).contains("remove the lock file " + path),
             !liveHolderHere);
    QVERIFY(WorkDir::read(path) == left || liveHolderHere);
}

void TestFolderLock::heldUntilReleased()
{
    WorkDir dir;
    FolderLock first = FolderLock::acquire(dir.path());
    QVERIFY(first.held());
    const FolderLock second = FolderLock::acquire(dir.path());
    QCOMPARE(second.state(), FolderLock::State::HeldByOther);
    QCOMPARE(second.holderPid(), qint64(getpid()));
    FolderLock moved = std::move(first);
    QVERIFY(moved.held());
    QVERIFY(QFile::exists(moved.lockPath()));
    moved.release();
    QVERIFY(!QFile::exists(moved.lockPath()));
    QVERIFY(FolderLock::acquire(dir.path()).held());
}

void TestFolderLock::folderWithoutRoomForALock()
{
    WorkDir dir;
    const FolderLock lock = FolderLock::acquire(dir.path() + "/gone");
    QCOMPARE(lock.state(), FolderLock::State::Unavailable);
    QVERIFY(!lock.error().isEmpty());
    QVERIFY(lock.explanation("quorvel", true).contains("ロックファイル「" + dir.path() +
                                                       "/gone/.quorvel.lock」を作れません"));
}

QTEST_MAIN(TestFolderLock)
#include "tst_folderlock.moc"
