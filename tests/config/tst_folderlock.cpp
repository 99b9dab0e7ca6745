#include "FileOverride.h"
#include "WorkDir.h"
#include "config/FolderLock.h"

#include <QSysInfo>
#include <QTest>

#include <csignal>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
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

// A lock file as the holder writes it: pid, program, host, machine id, boot id.
QByteArray lockFile(qint64 pid, const QByteArray &host, const QByteArray &machineId)
{
    return QByteArray::number(pid) + "\nquorvel\n" + host + '\n' + machineId + '\n' +
           QSysInfo::bootUniqueId() + '\n';
}

const QByteArray kOtherMachine = "0123456789abcdef0123456789abcdef";
constexpr uid_t kOtherUser = 65534;

// A child process that takes the folder's lock, says so through a pipe and then waits to be
// killed: a second program on the same folder.
pid_t holdInChild(const QString &dir)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        ::close(ready[0]);
        FolderLock lock = FolderLock::acquire(dir);
        const char c = lock.held() ? '1' : '0';
        [[maybe_unused]] const ssize_t n = ::write(ready[1], &c, 1);
        for (;;)
            pause();
    }
    ::close(ready[1]);
    char c = 0;
    const bool held = ::read(ready[0], &c, 1) == 1 && c == '1';
    ::close(ready[0]);
    if (!held) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

} // namespace

class TestFolderLock : public QObject
{
    Q_OBJECT
private slots:
    void whatIsFoundThere_data();
    void whatIsFoundThere();
    void heldUntilReleased();
    void secondProcessAndAKilledHolder();
    void folderWithoutAnyLock();
    void readOnlyFolder();
};

void TestFolderLock::whatIsFoundThere_data()
{
    const QByteArray here = QSysInfo::machineHostName().toUtf8();
    const QByteArray machine = QSysInfo::machineUniqueId();
    QTest::addColumn<QString>("kind");     // what stands at .quorvel.lock
    QTest::addColumn<QByteArray>("left");  // the text of a lock file found there
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("warning");  // part of the warning while held, or of the explanation
    QTest::newRow("nothing") << "none" << QByteArray() << int(FolderLock::State::Held) << "";
    QTest::newRow("a process of this machine that is gone: taken over")
        << "file" << lockFile(endedPid(), here, machine) << int(FolderLock::State::Held) << "";
    // A power cut between the file's creation and its first write.
    QTest::newRow("an empty lock file") << "file" << QByteArray() << int(FolderLock::State::Held)
                                        << "";
    QTest::newRow("a lock file naming no process")
        << "file" << QByteArray("\n\n") << int(FolderLock::State::Held) << "";
    QTest::newRow("a lock file of another machine that holds no lock: taken over")
        << "file" << lockFile(endedPid(), "office-pc2", kOtherMachine)
        << int(FolderLock::State::Held) << "";
    QTest::newRow("a lock file that cannot be read")
        << "unreadable" << lockFile(endedPid(), here, machine) << int(FolderLock::State::Held)
        << "";
    QTest::newRow("a FIFO") << "fifo" << QByteArray() << int(FolderLock::State::Held)
                            << "は通常のファイルではないため";
    QTest::newRow("a folder") << "folder" << QByteArray() << int(FolderLock::State::Held)
                              << "は通常のファイルではないため";
    QTest::newRow("a symbolic link") << "link" << QByteArray() << int(FolderLock::State::Held)
                                     << "は通常のファイルではないため";
    QTest::newRow("a file of another user naming a process that is gone")
        << "foreign" << lockFile(endedPid(), here, machine) << int(FolderLock::State::Held)
        << "ほかのユーザー（UID 65534）が作ったもので、もう終わったプロセス";
    // Whether that program still runs cannot be seen from here when its file cannot be
    // locked: kept, and the message names the file to remove.
    QTest::newRow("a lock file of another machine that cannot be locked")
        << "readonly" << lockFile(999999, "office-pc2", kOtherMachine)
        << int(FolderLock::State::HeldByOther) << "ロックファイル「%1」を削除";
}

void TestFolderLock::whatIsFoundThere()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, left);
    QFETCH(int, state);
    QFETCH(QString, warning);
    WorkDir dir;
    const QString path = dir.path() + "/" + FolderLock::fileName();
    const QByteArray native = QFile::encodeName(path);
    if (kind == "file" || kind == "unreadable" || kind == "foreign" || kind == "readonly")
        WorkDir::write(path, left);
    if (kind == "unreadable" || kind == "readonly")
        QVERIFY(chmod(native, kind == "unreadable" ? 0200 : 0444) == 0);
    if (kind == "fifo")
        QVERIFY(mkfifo(native, 0666) == 0);
    if (kind == "folder")
        QVERIFY(QDir().mkdir(path));
    if (kind == "link")
        QVERIFY(symlink("elsewhere", native) == 0);
    if (kind == "foreign" && (geteuid() != 0 || chown(native, kOtherUser, kOtherUser) != 0))
        QSKIP("needs root to make a file of another user");

    FileOverrideOff off; // root, too, meets the file's permissions
    const FolderLock lock = FolderLock::acquire(dir.path());
    QCOMPARE(int(lock.state()), state);
    QCOMPARE(lock.lockPath(), path);
    if (lock.held()) {
        QVERIFY(lock.explanation("quorvel", true).isEmpty());
        if (warning.isEmpty())
            QCOMPARE(lock.warning(), QString());
        else
            QVERIFY2(lock.warning().startsWith("ロックファイル「" + path + "」") &&
                         lock.warning().contains(warning) && lock.warning().contains("削除"),
                     qPrintable(lock.warning()));
        // The file, where this program could write it, names this process.
        if (kind == "none" || kind == "file")
            QCOMPARE(WorkDir::read(path).split('\n').value(0), QByteArray::number(getpid()));
        else if (kind == "foreign")
            QCOMPARE(WorkDir::read(path), left);
        return;
    }
    const QString text = lock.explanation("quorvel", true);
    QVERIFY2(text.contains("ホスト office-pc2 のプロセス 999999 quorvel"), qPrintable(text));
    QVERIFY2(text.contains(warning.arg(path)), qPrintable(text));
    QVERIFY(lock.explanation("quorvel", false).contains("remove the lock file " + path));
    QCOMPARE(WorkDir::read(path), left);
}

void TestFolderLock::heldUntilReleased()
{
    WorkDir dir;
    FolderLock first = FolderLock::acquire(dir.path());
    QVERIFY(first.held());
    // Another descriptor of the same process is another program as far as the lock goes.
    const FolderLock second = FolderLock::acquire(dir.path());
    QCOMPARE(second.state(), FolderLock::State::HeldByOther);
    QCOMPARE(second.holderPid(), qint64(getpid()));
    QVERIFY(!second.holderElsewhere());
    // A lock held by the kernel goes with its process: nothing to remove by hand.
    QVERIFY(!second.explanation("quorvel", true).contains("削除"));
    FolderLock moved = std::move(first);
    QVERIFY(moved.held());
    QVERIFY(QFile::exists(moved.lockPath()));
    moved.release();
    QVERIFY(!QFile::exists(moved.lockPath()));
    QVERIFY(FolderLock::acquire(dir.path()).held());
}

// A second program is another process; a holder killed outright (as a crash or a power cut
// ends it) leaves its file behind, naming it, and the next start takes the folder.
void TestFolderLock::secondProcessAndAKilledHolder()
{
    WorkDir dir;
    const pid_t holder = holdInChild(dir.path());
    QVERIFY(holder > 0);
    const FolderLock refused = FolderLock::acquire(dir.path());
    QCOMPARE(refused.state(), FolderLock::State::HeldByOther);
    QCOMPARE(refused.holderPid(), qint64(holder));
    QVERIFY2(refused.explanation("quorvel", true)
                 .contains("ホスト " + QSysInfo::machineHostName() + " のプロセス " +
                           QString::number(holder) + " tst_folderlock"),
             qPrintable(refused.explanation("quorvel", true)));
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    QCOMPARE(WorkDir::read(refused.lockPath()).split('\n').value(0), QByteArray::number(holder));
    const FolderLock taken = FolderLock::acquire(dir.path());
    QVERIFY(taken.held());
    QCOMPARE(WorkDir::read(taken.lockPath()).split('\n').value(0), QByteArray::number(getpid()));
}

void TestFolderLock::folderWithoutAnyLock()
{
    WorkDir dir;
    const FolderLock lock = FolderLock::acquire(dir.path() + "/gone");
    QCOMPARE(lock.state(), FolderLock::State::Unavailable);
    QVERIFY(!lock.error().isEmpty());
    const QString text = lock.explanation("quorvel", true);
    QVERIFY2(text.contains("作業フォルダー「" + dir.path() + "/gone」をロックできません") &&
                 text.contains("監視しません"),
             qPrintable(text));
}

// A read-only bind mount of the folder in a mount namespace of its own: the folder's lock
// needs no write, so one program holds it and a second one is refused.
void TestFolderLock::readOnlyFolder()
{
    if (geteuid() != 0)
        QSKIP("needs root for a private mount namespace");
    WorkDir dir;
    WorkDir::write(FolderLock::fileName(), QByteArray()); // left empty by a power cut
    const pid_t child = fork();
    if (child == 0) {
        // Only ever inside a mount namespace of its own, private from the start.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(77);
        const QByteArray path = QFile::encodeName(dir.path());
        if (mount(path, path, nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, path, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            _exit(77);
        if (::access(path, W_OK) == 0 || errno != EROFS)
            _exit(10);
        FolderLock first = FolderLock::acquire(dir.path());
        if (!first.held())
            _exit(11);
        const pid_t second = fork();
        if (second == 0)
            _exit(FolderLock::acquire(dir.path()).state() == FolderLock::State::HeldByOther ? 0 : 12);
        int status = 0;
        waitpid(second, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 13);
        first.release();
        _exit(FolderLock::acquire(dir.path()).held() ? 0 : 14);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        QSKIP("no private mount namespace here");
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(WorkDir::read(FolderLock::fileName()), QByteArray()); // untouched
}

QTEST_MAIN(TestFolderLock)
#include "tst_folderlock.moc"
