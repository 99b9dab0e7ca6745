/*
 * Checks which day files a cleanup of the log folder removes, and when it refuses the folder
 * altogether. Each test builds a folder in a temporary place, calls `removeOldDayFiles` with a
 * date and a number of days to keep, and compares the names left on disk. Two tables deal with
 * dates, including clocks that jump, and two with the owners of the folder and of a link leading
 * to it. Rows that need files of another user are skipped without root.
 */
#include "log/LogRetention.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvel;

namespace
{

// The program's own day files (every day from March 18 to April 1), and what else a log
// folder may hold.
QStringList ownFiles()
{
    QStringList names;
    // Fifteen names, oldest first. The rows below rely on that order: `first(8)` means March 18 to
    // 25.
    for (QDate d(2004, 3, 18); d <= QDate(2004, 4, 1); d = d.addDays(1))
        names << d.toString("yyyyMMdd") + ".log";
    return names;
}
// The order matters: the first four need a setup of their own, and the test writes those from
// index 4 on as plain files. 20040231.log has the right shape, but there is no February 31.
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

// Day files as offsets in days from December 18, 2026.
const QDate kBase(2026, 12, 18);
QString dayName(int offset)
{
    return kBase.addDays(offset).toString("yyyyMMdd") + ".log";
}
// Sorted as `entries()` sorts, since the two lists are compared item by item.
QStringList dayNames(const QList<int> &offsets)
{
    QStringList names;
    for (int k : offsets)
        names << dayName(k);
    names.sort();
    return names;
}
// Both ends are included: `range(-6, 0)` gives seven offsets.
QList<int> range(int from, int to)
{
    QList<int> offsets;
    for (int k = from; k <= to; ++k)
        offsets << k;
    return offsets;
}

// QDir::System adds links without a target and special files, so that nothing left in the folder
// goes unlisted.
QStringList entries(const QString &folder)
{
    QStringList left =
        QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    return left;
}

constexpr uid_t kVictim = 65534;   // nobody: the user running the program
constexpr uid_t kIntruder = 65533; // another user of the shared working folder

} // namespace

class TestLogRetention : public QObject
{
    Q_OBJECT
private slots:
    void whatStays_data();
    void whatStays();
    void onlyOwnOldFiles_data();
    void onlyOwnOldFiles();
    void folderOpenedAsTheWriterOpensIt_data();
    void folderOpenedAsTheWriterOpensIt();
    void linkPlantedInASharedFolder_data();
    void linkPlantedInASharedFolder();
};

void TestLogRetention::whatStays_data()
{
    QTest::addColumn<QList<int>>("files"); // day files there before the first run
    QTest::addColumn<QList<int>>("runs");  // the date of each run, after its pass wrote its file
    QTest::addColumn<int>("keepDays");
    QTest::addColumn<QList<int>>("left");
    const QList<int> week = range(-6, 0); // 20261212 to 20261218
    QTest::newRow("normal: a week kept") << range(-10, -1) << QList<int>{0} << 7 << range(-6, 0);
    QTest::newRow("normal: a day kept") << range(-10, -1) << QList<int>{0} << 1 << QList<int>{0};
    // Files are counted, not calendar days: -8 to -3 and 0 are seven files, though they span nine
    // days.
    QTest::newRow("normal: three days left unused")
        << range(-10, -3) << QList<int>{0} << 7 << range(-8, -3) + QList<int>{0};
    // Four days between the run and the newest file before it are enough to hold back the removal;
    // the three days in the row above are not.
    QTest::newRow("four days left unused: nothing yet")
        << range(-10, -4) << QList<int>{0} << 7 << range(-10, -4) + QList<int>{0};
    // On the second run the file of day 0 is only a day old, so the removal goes ahead: -8 to -4,
    // 0 and 1 make seven.
    QTest::newRow("then the next day: the newest kept")
        << range(-10, -4) << QList<int>{0, 1} << 7 << range(-8, -4) + QList<int>{0, 1};
    QTest::newRow("clock a year ahead for one day")
        << week << QList<int>{365} << 30 << week + QList<int>{365};
    // The run on day 365 removes nothing because of the gap. The run on day 1 counts back from its
    // own date and keeps -1, 0 and 1; the file dated 365 lies ahead of it and is neither counted
    // nor removed.
    QTest::newRow("clock a year ahead for one day, then right again")
        << week << QList<int>{365, 1} << 3 << QList<int>{-1, 0, 1, 365};
    QTest::newRow("clock a year ahead two days running")
        << week << QList<int>{365, 366} << 30 << week + QList<int>{365, 366};
    // The second run finds 365 right before 366, so the gap no longer protects the old files. The
    // two new ones take two of the seven places, and -4 to 0 the other five.
    QTest::newRow("clock a year ahead two days running: the newest still kept")
        << week << QList<int>{365, 366} << 7 << range(-4, 0) + QList<int>{365, 366};
    // Files dated after the run's day stay whatever the number to keep, so the whole week survives
    // a limit of 1.
    QTest::newRow("clock a year back")
        << week << QList<int>{-365} << 1 << QList<int>{-365} + week;
    QTest::newRow("all files 38 days old and more")
        << range(-45, -38) << QList<int>{0} << 7 << range(-45, -38) + QList<int>{0};
    QTest::newRow("all files 38 days old and more, the next day")
        << range(-45, -38) << QList<int>{0, 1} << 7 << range(-42, -38) + QList<int>{0, 1};
    QTest::newRow("keep all") << range(-10, -1) << QList<int>{0} << 0 << range(-10, 0);
    QTest::newRow("beyond the longest: keep all")
        << range(-10, -1) << QList<int>{0} << kKeepDaysMax + 1 << range(-10, 0);
}

// Each run is a pass that has written its day's file and then cleans the folder.
void TestLogRetention::whatStays()
{
    QFETCH(QList<int>, files);
    QFETCH(QList<int>, runs);
    QFETCH(int, keepDays);
    QFETCH(QList<int>, left);
    QTemporaryDir dir;
    const QString log = dir.filePath("LOG");
    QVERIFY(QDir().mkdir(log));
    for (int k : files)
        write(log + "/" + dayName(k));
    // The runs share one folder, so each starts from what the earlier ones left.
    for (int today : runs) {
        write(log + "/" + dayName(today));
        const RetentionResult r = removeOldDayFiles(log, kBase.addDays(today), keepDays);
        QVERIFY(r.failed.isEmpty());
        QCOMPARE(r.error, 0);
    }
    QCOMPARE(entries(log), dayNames(left));
}

void TestLogRetention::onlyOwnOldFiles_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("keepDays");
    QTest::addColumn<QStringList>("removed");
    const QDate april1(2004, 4, 1);
    const QStringList own = ownFiles();
    QTest::newRow("keep all") << april1 << 0 << QStringList{};
    // Seven of the fifteen files stay, so the eight oldest go.
    QTest::newRow("a week") << april1 << 7 << own.first(8);
    QTest::newRow("today only") << april1 << 1 << own.first(14);
    QTest::newRow("the longest") << april1 << kKeepDaysMax << QStringList{};
    QTest::newRow("beyond the longest: keep all") << april1 << kKeepDaysMax + 1 << QStringList{};
    // March 26 to April 1 stay, the seven newest files. Seven calendar days back from April 3
    // would begin at March 28 and remove ten.
    QTest::newRow("a few days after the newest") << QDate(2004, 4, 3) << 7 << own.first(8);
    // March 24 to 30 are the seven kept up to today; March 31 and April 1 lie ahead of today and
    // stay too.
    QTest::newRow("today earlier than the newest: only what the right clock removes too")
        << QDate(2004, 3, 30) << 7 << own.first(6);
    QTest::newRow("today long after the newest: a clock set forward")
        << april1.addDays(kRetentionClockSlackDays) << 1 << QStringList{};
}

void TestLogRetention::onlyOwnOldFiles()
{
    QFETCH(QDate, today);
    QFETCH(int, keepDays);
    QFETCH(QStringList, removed);
    QTemporaryDir dir;
    const QString log = dir.filePath("LOG");
    QVERIFY(QDir().mkdir(log));
    for (const QString &name : ownFiles())
        write(log + "/" + name);
    write(dir.filePath("outside.log"), "not ours");
    // On Unix this makes a symbolic link. The size check at the end, 8 bytes for "not ours", shows
    // that the file behind it was left as it was.
    QVERIFY(QFile::link(dir.filePath("outside.log"), log + "/20040310.log"));
    write(log + "/20040311.log", "two names");
    QCOMPARE(::link(QFile::encodeName(log + "/20040311.log").constData(),
                    QFile::encodeName(log + "/twin").constData()),
             0);
    QVERIFY(QDir().mkdir(log + "/20040312.log"));
    for (const QString &name : kOthers.sliced(4))
        write(log + "/" + name);

    const RetentionResult r = removeOldDayFiles(log, today, keepDays);
    // Compares the order as well: the names have to come back oldest first.
    QCOMPARE(r.removed, removed);
    QVERIFY(r.failed.isEmpty());
    QStringList expected = ownFiles() + kOthers;
    for (const QString &name : removed)
        expected.removeAll(name);
    expected.sort();
    QCOMPARE(entries(log), expected);
    QCOMPARE(QFile(dir.filePath("outside.log")).size(), 8);
}

void TestLogRetention::folderOpenedAsTheWriterOpensIt_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("cleaned");
    QTest::newRow("a folder of the user") << "folder" << true;
    QTest::newRow("a link of the user to a folder of the user") << "own link" << true;
    QTest::newRow("a link to a link") << "chain" << false;
    QTest::newRow("a link of another user") << "foreign link" << false;
    QTest::newRow("a link to a folder of another user") << "foreign target" << false;
    QTest::newRow("a folder of another user") << "foreign folder" << false;
}

// The day files sit in "disk/logs"; LOG reaches them one way or another.
void TestLogRetention::folderOpenedAsTheWriterOpensIt()
{
    QFETCH(QString, place);
    QFETCH(bool, cleaned);
    const bool foreign = place.startsWith("foreign");
    // Only root can give files to another user.
    if (foreign && geteuid() != 0)
        QSKIP("needs root to make files of another user");
    QTemporaryDir dir;
    // In the two "folder" places LOG is the folder itself; in the others the files lie in
    // disk/logs and LOG is made a link below.
    const QString files = dir.filePath(place == "folder" || place == "foreign folder" ? "LOG"
                                                                                    : "disk/logs");
    QVERIFY(QDir().mkpath(files));
    const QList<int> days = range(-10, 0);
    for (int k : days)
        write(files + "/" + dayName(k));
    const QByteArray log = QFile::encodeName(dir.filePath("LOG"));
    if (place == "chain") {
        // A relative target is resolved from the folder that holds the link, not from the working
        // folder.
        QVERIFY(symlink("disk/logs", QFile::encodeName(dir.filePath("hop"))) == 0);
        QVERIFY(symlink("hop", log) == 0);
    } else if (place != "folder" && place != "foreign folder") {
        QVERIFY(symlink("disk/logs", log) == 0);
    }
    // lchown changes the owner of the link itself, where chown would follow it to the folder. The
    // chown below is meant for the folder.
    if (place == "foreign link")
        QVERIFY(lchown(log, kIntruder, kIntruder) == 0);
    if (place == "foreign target" || place == "foreign folder")
        QVERIFY(chown(QFile::encodeName(files), kIntruder, kIntruder) == 0);

    const RetentionResult r = removeOldDayFiles(dir.filePath("LOG"), kBase, 7);
    QCOMPARE(entries(files), dayNames(cleaned ? range(-6, 0) : days));
    // A refused folder has to report an error, so that it can't be mistaken for one with nothing
    // to remove. The foreign rows run as root, whom file permissions would not stop, so the
    // refusal has to come from the owners.
    QCOMPARE(r.error == 0, cleaned);
    QCOMPARE(QFileInfo(dir.filePath("LOG")).isSymLink(), place != "folder" && place != "foreign folder");
}

void TestLogRetention::linkPlantedInASharedFolder_data()
{
    QTest::addColumn<uid_t>("linkOwner");
    QTest::addColumn<int>("removed");
    QTest::newRow("LOG a link of another user to the user's private folder") << kIntruder << 0;
    // Differs from the row above only in the link's owner: of eleven files seven are kept and four
    // go. It shows that the zero above is due to the owner and not to the setup.
    QTest::newRow("the same link, made by the user") << kVictim << 4;
}

// A working folder that everyone may write to (mode 1777), where another user has put LOG
// as a link to a private folder of the user running the program: retention, run as that
// user, removes nothing there.
void TestLogRetention::linkPlantedInASharedFolder()
{
    QFETCH(uid_t, linkOwner);
    QFETCH(int, removed);
    if (geteuid() != 0)
        QSKIP("needs root to act as two other users");
    QTemporaryDir dir;
    const QByteArray shared = QFile::encodeName(dir.filePath("shared"));
    const QByteArray secret = QFile::encodeName(dir.filePath("private"));
    // QTemporaryDir gives access to its owner alone, here root; without this the child could not
    // reach the folders inside.
    QVERIFY(chmod(QFile::encodeName(dir.path()), 0755) == 0);
    // The umask can take bits away from the mode given to mkdir, so chmod sets it again.
    QVERIFY(mkdir(shared, 01777) == 0 && chmod(shared, 01777) == 0);
    QVERIFY(mkdir(secret, 0700) == 0 && chown(secret, kVictim, kVictim) == 0);
    for (int k : range(-10, 0)) {
        const QByteArray path = secret + "/" + QFile::encodeName(dayName(k));
        write(QFile::decodeName(path));
        QVERIFY(chown(path, kVictim, kVictim) == 0);
    }
    const QByteArray log = shared + "/LOG";
    QVERIFY(symlink(secret, log) == 0 && lchown(log, linkOwner, linkOwner) == 0);

    const pid_t child = fork();
    if (child == 0) {
        // Groups go first, because a process that has given up root may no longer change them. The
        // calls set the saved ids too, so the child can't switch back to root.
        if (setgroups(0, nullptr) != 0 || setresgid(kVictim, kVictim, kVictim) != 0 ||
            setresuid(kVictim, kVictim, kVictim) != 0)
            _exit(100);
        const RetentionResult r = removeOldDayFiles(QFile::decodeName(log), kBase, 7);
        // The count travels back as the exit status; 100 means that switching users failed and
        // can't be a count, with only eleven files there. `_exit` runs no destructors, so the
        // child doesn't delete the temporary folder its parent still uses.
        _exit(int(r.removed.size()));
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), removed);
    // Counts the files on disk too, so the result doesn't rest on the child's word alone.
    QCOMPARE(entries(QFile::decodeName(secret)).size(), 11 - removed);
}

QTEST_GUILESS_MAIN(TestLogRetention)
#include "tst_logretention.moc"
