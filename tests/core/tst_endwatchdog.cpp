// The watchdog that ends a process whose event loop does not take SIGTERM. Each case runs in
// a child process, since the watchdog ends its process.
#include "WorkDir.h"
#include "core/EndWatchdog.h"

#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace quorvel;

class TestEndWatchdog : public QObject
{
    Q_OBJECT
private slots:
    void endsBetweenWrites_data();
    void endsBetweenWrites();
};

void TestEndWatchdog::endsBetweenWrites_data()
{
    QTest::addColumn<bool>("writing");  // a write is in flight when the request comes
    QTest::addColumn<bool>("ownLock");  // the lock file names the ending process
    QTest::addColumn<QByteArray>("said"); // what the child got to say before its end
    QTest::newRow("idle, own lock") << false << true << QByteArray();
    QTest::newRow("idle, another program's lock") << false << false << QByteArray();
    QTest::newRow("a write in flight finishes first") << true << true << QByteArray("finished\n");
}

void TestEndWatchdog::endsBetweenWrites()
{
    QFETCH(bool, writing);
    QFETCH(bool, ownLock);
    QFETCH(QByteArray, said);
    WorkDir dir;
    const QByteArray lock = QFile::encodeName(dir.path() + "/.quorvel.lock");
    int out[2];
    QVERIFY(pipe(out) == 0);
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        FILE *f = std::fopen(lock.constData(), "w");
        std::fprintf(f, "%d\nquorvel\nhost\n", ownLock ? int(getpid()) : int(getppid()));
        std::fclose(f);
        EndWatchdog::start(lock.toStdString());
        std::optional<WriteInFlight> inFlight;
        if (writing)
            inFlight.emplace();
        EndWatchdog::requested();
        if (writing) {
            // The watchdog has decided and waits: the write still ends, and nothing after it.
            while (!EndWatchdog::ending())
                usleep(1000);
            [[maybe_unused]] ssize_t n = write(out[1], "finished\n", 9);
            inFlight.reset();
            WriteInFlight next; // never begins
            n = write(out[1], "next write\n", 11);
            _exit(3);
        }
        sleep(10); // the event loop that never takes the request
        [[maybe_unused]] ssize_t n = write(out[1], "not ended\n", 10);
        _exit(3);
    }
    close(out[1]);
    QByteArray got;
    char buf[64];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        got.append(buf, n);
    close(out[0]);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QCOMPARE(got, said);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(QFile::exists(QFile::decodeName(lock)), !ownLock);
}

QTEST_GUILESS_MAIN(TestEndWatchdog)
#include "tst_endwatchdog.moc"
