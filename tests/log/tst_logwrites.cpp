/*
 * Checks, byte for byte, what a logging pass leaves on disk when the file, its folder or the disk
 * is not as it should be. Each pass goes through `DailyLog` in the order open, writePoint, close,
 * after which `error()` is empty or says what went wrong. Paths are relative, so each test sets up
 * its `WorkDir` before touching LOG. The expected text is put together from `kBlock` and
 * `pointLine`, so a change to the log format has to be made here too.
 */
#include "FakeClock.h"
#include "FileOverride.h"
#include "WorkDir.h"
#include "log/DailyLog.h"

#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;

namespace
{

const QByteArray kDay = "LOG/20040401.log";
// 75 dashes and 7 more bytes make 82, the size the rows about a full disk count with.
const QByteArray kBlock = QByteArray(75, '-') + "\r\n 0 \r\n";
constexpr uid_t kOtherUser = 65534; // nobody

// One pass's worth of writing: the block header and one point line.
QString writeBlock(const QString &name = QStringLiteral("PC01"),
                   const QString &address = QStringLiteral("127.0.0.1"))
{
    FakeClock clock;
    DailyLog log(clock);
    log.open(0);
    log.writePoint(name, address, false);
    log.close();
    return log.error();
}

// With a name of up to 14 bytes a line has 18 + 10 + 14 + 9 + 2 = 53 bytes.
QByteArray pointLine(const QByteArray &name)
{
    return "2004/04/01 9:05:03" + QByteArray(10, ' ') + name + QByteArray(14 - name.size(), ' ') +
           "127.0.0.1\r\n";
}

// lchown gives away a link itself rather than what it points to, and works on a folder as well.
// Without root the answer is false, and the caller skips its row.
bool giveToOtherUser(const char *path)
{
    return geteuid() == 0 && lchown(path, kOtherUser, kOtherUser) == 0;
}

} // namespace

class TestLogWrites : public QObject
{
    Q_OBJECT
private slots:
    void tornLastLine_data();
    void tornLastLine();
    void controlCharactersEscaped_data();
    void controlCharactersEscaped();
    void refusedPlaces_data();
    void refusedPlaces();
    void ownLinkedFolderKeepsWorking();
    void reasonFromErrno();
    void blockWholeOrNotAtAll_data();
    void blockWholeOrNotAtAll();
};

void TestLogWrites::tornLastLine_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("mended");
    QTest::newRow("new file") << QByteArray() << QByteArray();
    QTest::newRow("whole last line") << pointLine("a") << pointLine("a");
    QTest::newRow("line cut in the name") << QByteArray("2004/04/01 9:05:03          PC")
                                          << QByteArray("2004/04/01 9:05:03          PC\r\n");
    // `chopped(1)` takes off only the LF. The CR is already there, so the mend adds just the LF
    // and not a second CR.
    QTest::newRow("cut between CR and LF") << pointLine("a").chopped(1) << pointLine("a");
    // A file shorter than a line end: the check can't count on there being two last bytes to look
    // at.
    QTest::newRow("one byte") << QByteArray("-") << QByteArray("-\r\n");
}

// The check is made every time the file is opened, so it also mends a file that an earlier
// run (killed, or out of disk) left torn.
void TestLogWrites::tornLastLine()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, mended);
    WorkDir dir;
    QDir().mkdir("LOG");
    if (!before.isEmpty())
        WorkDir::write(kDay, before);
    QCOMPARE(writeBlock(), QString());
    QCOMPARE(WorkDir::read(kDay), mended + kBlock + pointLine("PC01"));
}

void TestLogWrites::controlCharactersEscaped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("logged");
    QTest::newRow("line feed") << "PC\n01" << QByteArray("PC\\x0A01");
    QTest::newRow("CR LF and a forged line")
        << "a\r\nroot:x:0:0::/root:/bin/sh" << QByteArray("a\\x0D\\x0Aroot:x:0:0::/root:/bin/sh");
    QTest::newRow("tab, escape, delete") << "a\tb\x1b\x7f" << QByteArray("a\\x09b\\x1B\\x7F");
    QTest::newRow("next line (C1)") << QString("a") + QChar(0x85) << QByteArray("a\\x85");
    QTest::newRow("line separator") << QString("a") + QChar(0x2028) << QByteArray("a\\u2028");
    QTest::newRow("Japanese untouched") << "端末①" << QByteArray("端末①");
}

void TestLogWrites::controlCharactersEscaped()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, logged);
    WorkDir dir;
    QDir().mkdir("LOG");
    // The same text goes in as name and as address, so both columns are tested in one line.
    QCOMPARE(writeBlock(name, name), QString());
    const QByteArray text = WorkDir::read(kDay);
    QCOMPARE(text.count("\r\n"), 3); // dash line, view mode, one point line
    // No line feed without its CR either. Written raw, the one in "PC\n01" would appear in both
    // columns and make this 5.
    QCOMPARE(text.count('\n'), 3);
    // The space after it places this match in the name column, and holds even where the escaped
    // name is wider than 14 bytes. The next check covers the address.
    QVERIFY(text.contains(logged + ' '));
    QVERIFY(text.endsWith(logged + "\r\n"));
}

void TestLogWrites::refusedPlaces_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("reason");
    QTest::newRow("day's file a link to a file") << "day link"
                                                 << "シンボリックリンク";
    QTest::newRow("day's file a dangling link") << "day dangling"
                                                << "シンボリックリンク";
    // Opening a FIFO for writing normally waits for a reader, so a pass that didn't refuse it
    // could hang here.
    QTest::newRow("day's file a FIFO") << "day fifo"
                                       << "通常のファイルではありません";
    QTest::newRow("day's file a folder") << "day folder"
                                         << "フォルダーです";
    QTest::newRow("day's file with a second name") << "day hard link"
                                                   << "ハードリンク";
    QTest::newRow("LOG a file") << "log file"
                                << "フォルダーではありません";
    QTest::newRow("LOG a link to a link") << "log chain"
                                          << "リンク先";
    QTest::newRow("LOG a link of another user") << "log foreign link"
                                                << "ほかのユーザーが作った";
    QTest::newRow("LOG a link to another user's folder") << "log foreign target"
                                                         << "ほかのユーザーのフォルダー";
}

// Nothing outside LOG's own folder is written, and the pass reports why.
void TestLogWrites::refusedPlaces()
{
    QFETCH(QString, place);
    QFETCH(QString, reason);
    WorkDir dir;
    QDir().mkdir("outside");
    const QByteArray victim = "outside/victim";
    WorkDir::write(victim, "untouched\n");
    // The "log" places put something else under the name LOG, so it must not exist yet.
    if (place.startsWith("day"))
        QDir().mkdir("LOG");
    if (place == "day link")
        QVERIFY(symlink("../outside/victim", kDay) == 0);
    else if (place == "day dangling")
        QVERIFY(symlink("../outside/new", kDay) == 0);
    else if (place == "day fifo")
        QVERIFY(mkfifo(kDay, 0644) == 0);
    else if (place == "day folder")
        QDir().mkdir(kDay);
    else if (place == "day hard link")
        QVERIFY(link(victim, kDay) == 0);
    else if (place == "log file")
        WorkDir::write("LOG", "x");
    else if (place == "log chain")
        QVERIFY(symlink("outside", "hop") == 0 && symlink("hop", "LOG") == 0);
    else if (place == "log foreign link") {
        QVERIFY(symlink("outside", "LOG") == 0);
        if (!giveToOtherUser("LOG"))
            QSKIP("needs root to make a link of another user");
    } else if (place == "log foreign target") {
        QVERIFY(symlink("outside", "LOG") == 0);
        if (!giveToOtherUser("outside"))
            QSKIP("needs root to make a folder of another user");
    }
    const QString error = writeBlock();
    // The message names the day's file in every row, also where LOG itself is what was refused.
    QVERIFY2(error.contains("20040401.log") && error.contains(reason), qPrintable(error));
    QCOMPARE(WorkDir::read(victim), QByteArray("untouched\n"));
    // Catches a file made through a link, such as outside/new in the dangling row.
    QCOMPARE(QDir("outside").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList{"victim"});
    if (place == "day fifo")
        QVERIFY(QFileInfo(kDay).exists() && !QFileInfo(kDay).isFile());
    // Once the place is sound again, the next pass writes.
    QFile::remove(kDay);
    // Each of these steps simply fails where it doesn't apply: rmdir clears the "day folder" row,
    // and removing LOG takes away a file or link but leaves a real folder for mkdir to find.
    QDir().rmdir(kDay);
    QFile::remove("LOG");
    QDir().mkdir("LOG");
    QCOMPARE(writeBlock(), QString());
    QCOMPARE(WorkDir::read(kDay), kBlock + pointLine("PC01"));
}

// Logs kept on another disk: LOG a link, of the user, to a folder of the user.
void TestLogWrites::ownLinkedFolderKeepsWorking()
{
    WorkDir dir;
    QDir().mkpath("disk/logs");
    QVERIFY(symlink(QFile::encodeName(QDir::current().absoluteFilePath("disk/logs")), "LOG") == 0);
    QCOMPARE(writeBlock(), QString());
    QCOMPARE(writeBlock(), QString());
    // The second pass is added after the first, with nothing mended in between.
    QCOMPARE(WorkDir::read("disk/logs/20040401.log"), (kBlock + pointLine("PC01")).repeated(2));
    QVERIFY(QFileInfo("LOG").isSymLink());
}

void TestLogWrites::reasonFromErrno()
{
    WorkDir dir;
    QDir().mkdir("LOG");
    // The day's file doesn't exist yet, and creating it needs write permission on LOG.
    QFile::setPermissions("LOG", QFile::ReadOwner | QFile::ExeOwner);
    QString error;
    {
        // The inner scope ends `off` right after the write it is meant for.
        FileOverrideOff off;
        error = writeBlock();
    }
    // Given back before the check, which leaves the test when it fails.
    QFile::setPermissions("LOG", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY2(error.contains("（アクセスが許可されていません）"), qPrintable(error));
}

void TestLogWrites::blockWholeOrNotAtAll_data()
{
    QTest::addColumn<QByteArray>("before"); // the file before the block that fails
    QTest::addColumn<int>("room");          // bytes the file may still grow by
    const QByteArray whole = kBlock + pointLine("PC01");
    const QByteArray torn = whole + "2004/04/01 9:05:03          PC";
    QTest::newRow("no room at all") << whole << 0;
    QTest::newRow("room for part of the dashes") << whole << 10;
    // The block needs 82 + 3 * 53 = 241 bytes. Here 122 fit, which ends 40 bytes into the first
    // point line; the next row has room for 240.
    QTest::newRow("room up to the middle of a point line") << whole << int(kBlock.size()) + 40;
    QTest::newRow("room for all but the last byte") << whole << int(kBlock.size()) + 3 * 53 - 1;
    QTest::newRow("new file, room for part of the block") << QByteArray() << 100;
    // A line torn by a crash stays as it was: the mend is part of the block that failed.
    QTest::newRow("torn line from a crash, room for the mend only") << torn << 2;
}

// The file size limit stands for a disk that fills in the middle of a block: the write is
// cut short, then refused. The file goes back to its length before the block, and the next
// block, once there is room, is written whole after it.
void TestLogWrites::blockWholeOrNotAtAll()
{
    QFETCH(QByteArray, before);
    QFETCH(int, room);
    WorkDir dir;
    QDir().mkdir("LOG");
    if (!before.isEmpty())
        WorkDir::write(kDay, before);
    const auto block = [] {
        FakeClock clock;
        DailyLog log(clock);
        log.open(0);
        for (const char *name : {"PC01", "PC02", "PC03"})
            log.writePoint(name, "127.0.0.1", false);
        log.close();
        return log.error();
    };
    const QByteArray passLines = pointLine("PC01") + pointLine("PC02") + pointLine("PC03");

    struct rlimit old {
    };
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ would end the process by default. When it is ignored, a write beyond the limit fails
    // with an error that the log can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = old;
    // The limit applies to the whole length of a file, not to its growth, so the bytes already
    // there are added. Only the soft limit is lowered, which lets the process raise it again.
    tight.rlim_cur = rlim_t(before.size() + room);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const QString error = block();
    // The limit and the signal handler are put back before the error is checked, because a failed
    // check returns at once and would leave both in force for the rows that follow.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY2(error.contains("20040401.log"), qPrintable(error));
    // For the torn row this means the two mended bytes are gone again as well.
    QCOMPARE(WorkDir::read(kDay), before);
    QCOMPARE(block(), QString());
    // The block that succeeds brings the mend with it: CR LF after the torn "PC", nothing after a
    // whole line or in a new file.
    const QByteArray mend = before.isEmpty() || before.endsWith("\r\n") ? "" : "\r\n";
    QCOMPARE(WorkDir::read(kDay), before + mend + kBlock + passLines);
}

QTEST_GUILESS_MAIN(TestLogWrites)
#include "tst_logwrites.moc"
