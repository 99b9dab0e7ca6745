/*
 * Runs the service against a fake prober, resolver and clock in a working folder, and judges it by
 * its files, its state, the addresses probed, its journal text and its metrics. The usual path is
 * to write the configuration files, start the service, change the files or the fakes, then call
 * reload(), tick() or runPass() by hand and look again. start() gives -1 when the service is to
 * run on, and an exit status otherwise. Journal text is read by redirecting standard error for a
 * while. Argument parsing, usage text, the default folder, journal lines and the list of changes
 * are tested as plain functions, without a running service.
 */
#include "FakeClock.h"
#include "FakeProber.h"
#include "FakeResolver.h"
#include "WorkDir.h"
#include "config/FolderLock.h"
#include "core/ExitStatus.h"
#include "service/Journal.h"
#include "service/Service.h"
#include "service/ServiceArgs.h"

#include <QtTest>

#include <cstdio>
#include <unistd.h>

using namespace quorvel;

namespace
{

// Interval 2, DHCP in use (the sixth field is 0) and logging on (the seventh is 1). Several tests
// lean on these: the DHCP look-ups need the sixth, and an empty LOG proves something only with the
// seventh.
const QByteArray kSettings = "2,0,1,1,1,0,1,128\r\n5055,4150,0,0\r\n3570,3660,0,0\r\n";

// terminal is the third record without its line end, which is added here. It becomes row 2 of
// strPoint, counted from 0. The rows after it are not monitored, so its address is the last one
// probed in a pass.
QByteArray table(const QByteArray &terminal)
{
    return "\"インターネット\",\"127.0.0.9\",0,0\r\n\"ループバック\",\"127.0.0.1\",0,1\r\n" +
           terminal + "\r\n\"未使用\",\"Not Monitoring\",0,2\r\n\"未使用\",\"Not Monitoring\",0,3\r\n"
                      "\"未使用\",\"Not Monitoring\",0,4\r\n";
}

// Hidden entries are included and the order is fixed by name, so two listings can be compared as
// they are.
QStringList folderContents()
{
    return QDir::current().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                     QDir::Name);
}

// Members are built in the order declared and destroyed in reverse, so service must stay last: it
// is built from the three fakes and has to go before them. The tests declare their WorkDir ahead
// of the Run, so the service is also gone before the folder object is. BlockingWork::Inline
// matters to the tests that read a file straight after tick(), without waiting.
struct Run {
    FakeProber prober;
    FakeResolver resolver;
    FakeClock clock;
    Service service{prober, resolver, clock, BlockingWork::Inline};
};

} // namespace

class tst_Service : public QObject
{
    Q_OBJECT
private slots:
    void unusableFilesWriteNothing_data();
    void unusableFilesWriteNothing();
    void reloadTakesGoodFiles();
    void failedReloadHoldsWrites();
    void handEditIsReadNotOverwritten();
    void changesTold_data();
    void changesTold();
    void arguments_data();
    void arguments();
    void defaultFolder_data();
    void defaultFolder();
    void usage_data();
    void usage();
    void journalLines();
    void oldLogsRemoved();
    void cannotProbeToldForTheUnit();
    void optionsReloaded_data();
    void optionsReloaded();
    void cutShortSavesRemovedOnceHeld();
    void logFolderTold_data();
    void logFolderTold();
    void metricsFollowTheSettings();
};

void tst_Service::unusableFilesWriteNothing_data()
{
    QTest::addColumn<QByteArray>("settings"); // empty: no file
    QTest::addColumn<QByteArray>("points");
    QTest::newRow("no Quorvel.ini") << QByteArray() << table("\"pc01\",\"127.0.0.5\",0,2");
    QTest::newRow("no Environment.ini") << kSettings << QByteArray();
    // Three fields where the first line needs eight; the last row likewise has a record of three
    // fields where four are needed.
    QTest::newRow("Quorvel.ini cut short") << QByteArray("2,0,1\r\n")
                                           << table("\"pc01\",\"127.0.0.5\",0,2");
    QTest::newRow("Environment.ini malformed") << kSettings << table("\"pc01\",\"127.0.0.5\"");
}

void tst_Service::unusableFilesWriteNothing()
{
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, points);
    WorkDir dir;
    if (!settings.isEmpty())
        WorkDir::write("Quorvel.ini", settings);
    if (!points.isEmpty())
        WorkDir::write("Environment.ini", points);
    // Taken before the start, so anything the failed start creates shows as a difference.
    const QStringList before = folderContents();
    Run r;
    QCOMPARE(r.service.start(QString()), int(ExitBadFile));
    QCOMPARE(folderContents(), before); // no LOG, no saved table
    // The files are refused before the first probe goes out.
    QCOMPARE(r.prober.batches.load(), 0);
}

void tst_Service::reloadTakesGoodFiles()
{
    WorkDir dir;
    WorkDir::write("Quorvel.ini", kSettings);
    WorkDir::write("Environment.ini", table("\"pc01\",\"127.0.0.5\",0,2"));
    Run r;
    // -1 is no exit status: the service has started and goes on.
    QCOMPARE(r.service.start(QString()), -1);
    QVERIFY(QFileInfo(QStringLiteral("LOG")).isDir());
    // The interval goes from 2 to 5 and logging from 1 to 0, so both values differ from those in
    // force and a reload that kept either would show.
    WorkDir::write("Quorvel.ini", "5,0,1,1,1,0,0,64\r\n5055,4150,0,0\r\n3570,3660,0,0\r\n");
    WorkDir::write("Environment.ini", table("\"pc02\",\"127.0.0.6\",0,2"));
    QVERIFY(r.service.reload());
    QCOMPARE(r.service.state().intInterval, 5);
    QCOMPARE(r.service.state().intLogging, 0);
    QCOMPARE(r.service.state().strPoint[2][1], QStringLiteral("127.0.0.6"));
    // The state alone would not prove that monitoring follows it. The pass shows that the new
    // address is the one really probed.
    r.service.monitor().runPass();
    QCOMPARE(r.prober.probed.last(), QStringLiteral("127.0.0.6"));
}

void tst_Service::failedReloadHoldsWrites()
{
    WorkDir dir;
    WorkDir::write("Quorvel.ini", kSettings);
    const QByteArray dhcp = table("\"pc01\",\"DHCPにより割り当て\",1,2");
    WorkDir::write("Environment.ini", dhcp);
    Run r;
    // The table holds only a placeholder for pc01, so its address comes from this answer. Changing
    // the answer later stands for a new lease.
    r.resolver.table["pc01"] = QStringList{"127.0.0.5"};
    QCOMPARE(r.service.start(QString()), -1);
    // The start has already looked the name up and saved the address in place of the placeholder,
    // leaving the DHCP flag at 1 so that later look-ups still happen.
    QCOMPARE(WorkDir::read("Environment.ini"), table("\"pc01\",\"127.0.0.5\",1,2"));

    // A broken Quorvel.ini: the settings in force stay and the table is not written.
    WorkDir::write("Quorvel.ini", "2,0,1,1,1,0,1\r\n");
    // The first line has seven fields instead of eight. One unusable file is enough to fail the
    // reload and hold back writes to the table as well, although Environment.ini itself is good.
    QVERIFY(!r.service.reload());
    QVERIFY(r.service.writesHeld());
    QCOMPARE(r.service.state().intInterval, 2);
    r.resolver.table["pc01"] = QStringList{"127.0.0.7"};
    r.service.monitor().tick();
    QCOMPARE(WorkDir::read("Environment.ini"), table("\"pc01\",\"127.0.0.5\",1,2"));
    QCOMPARE(WorkDir::read("Quorvel.ini"), QByteArray("2,0,1,1,1,0,1\r\n"));
    QCOMPARE(r.prober.probed.last(), QStringLiteral("127.0.0.7")); // monitoring goes on

    // Mended: the next re-read succeeds and writes come back.
    WorkDir::write("Quorvel.ini", kSettings);
    QVERIFY(r.service.reload());
    QVERIFY(!r.service.writesHeld());
    // The address found during the hold was not lost: with writes back, the table now gets
    // 127.0.0.7.
    r.service.monitor().tick();
    QCOMPARE(WorkDir::read("Environment.ini"), table("\"pc01\",\"127.0.0.7\",1,2"));
}

void tst_Service::handEditIsReadNotOverwritten()
{
    WorkDir dir;
    WorkDir::write("Quorvel.ini", kSettings);
    WorkDir::write("Environment.ini", table("\"pc01\",\"DHCPにより割り当て\",1,2"));
    Run r;
    r.resolver.table["pc01"] = QStringList{"127.0.0.5"};
    r.resolver.table["pc09"] = QStringList{"127.0.0.9"};
    QCOMPARE(r.service.start(QString()), -1);
    // Edited by hand while the service runs; the next look-up's save reads it instead.
    const QByteArray edited = table("\"pc09\",\"DHCPにより割り当て\",1,2");
    WorkDir::write("Environment.ini", edited);
    // The look-up still concerns pc01, whose save would wipe out the edit. The file is left byte
    // for byte as edited and its rows are taken into the state instead.
    r.service.monitor().tick();
    QCOMPARE(WorkDir::read("Environment.ini"), edited);
    QCOMPARE(r.service.state().strPoint[2][0], QStringLiteral("pc09"));
    // From then on the edited rows are looked up and saved as usual.
    r.service.monitor().tick();
    // A second tick is needed because the first one only took the rows over; this one resolves
    // pc09 and replaces its placeholder with 127.0.0.9.
    QCOMPARE(WorkDir::read("Environment.ini"), table("\"pc09\",\"127.0.0.9\",1,2"));
}

void tst_Service::changesTold_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("told");
    QTest::newRow("interval") << "interval" << "監視間隔 60 秒 → 10 秒";
    QTest::newRow("logging") << "logging" << "ログ 記録する → 記録しない";
    QTest::newRow("DHCP") << "dhcp" << "DHCP あり → なし";
    // The number told is the row's index from 0, so strPoint[3] is told as point 3. Name and
    // address are both given, even if only one changed.
    QTest::newRow("address") << "address"
                             << "地点 3（監視端末②）「pc」「127.0.0.1」 → 「pc」「127.0.0.2」";
    QTest::newRow("nothing") << "" << "";
}

void tst_Service::changesTold()
{
    QFETCH(QString, field);
    QFETCH(QString, told);
    PublicModule a;
    // The defaults supply the old values in the expected texts: 60 seconds, logging on and DHCP in
    // use.
    a.applyDefaultSettings();
    a.strPoint[3][0] = "pc";
    a.strPoint[3][1] = "127.0.0.1";
    PublicModule b = a;
    if (field == "interval")
        b.intInterval = 10;
    else if (field == "logging")
        b.intLogging = 0;
    else if (field == "dhcp")
        b.intDHCP = 1;
    else if (field == "address")
        b.strPoint[3][1] = "127.0.0.2";
    // One changed field must give exactly one line, and equal settings an empty list.
    QCOMPARE(Service::changes(a, b), told.isEmpty() ? QStringList() : QStringList{told});
}

void tst_Service::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    // The mark "!" cannot be confused with an option left out, which gives an empty folder and is
    // accepted.
    QTest::addColumn<QString>("folder"); // "!" : refused
    QTest::addColumn<QString>("metrics");
    QTest::newRow("none") << QStringList{} << "" << "";
    QTest::newRow("both, separate") << QStringList{"--folder", "/srv/q", "--metrics", "9871"}
                                    << "/srv/q" << "9871";
    QTest::newRow("both, with =") << QStringList{"--metrics=127.0.0.1:1", "--folder=/a b"}
                                  << "/a b" << "127.0.0.1:1";
    QTest::newRow("value missing") << QStringList{"--folder"} << "!" << "";
    QTest::newRow("empty value") << QStringList{"--metrics="} << "!" << "";
    // A repeated option is refused; neither the first nor the last value wins.
    QTest::newRow("twice") << QStringList{"--folder", "/a", "--folder", "/b"} << "!" << "";
    QTest::newRow("unknown") << QStringList{"--foreground"} << "!" << "";
    QTest::newRow("plain argument") << QStringList{"/srv/q"} << "!" << "";
    // Guards against matching an option by its first letters alone: "--folderx=/a" begins with
    // "--folder" but must not set the folder.
    QTest::newRow("prefix of an option") << QStringList{"--folderx=/a"} << "!" << "";
}

void tst_Service::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, folder);
    QFETCH(QString, metrics);
    ServiceArgs a;
    QString error;
    const bool ok = parseServiceArgs(args, a, error);
    QCOMPARE(ok, folder != "!");
    if (ok) {
        QCOMPARE(a.folder, folder);
        QCOMPARE(a.metrics, metrics);
    } else {
        // A refusal has to come with a reason to show the user.
        QVERIFY(!error.isEmpty());
    }
}

void tst_Service::usage_data()
{
    // A null value stands for a variable that is not set.
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcMessages");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<bool>("japanese");
    QTest::newRow("LANG ja_JP.UTF-8") << QByteArray() << QByteArray() << QByteArray("ja_JP.UTF-8") << true;
    QTest::newRow("LC_MESSAGES before LANG") << QByteArray() << QByteArray("ja_JP.UTF-8")
                                             << QByteArray("en_US.UTF-8") << true;
    // The first variable set decides, in the order LC_ALL, LC_MESSAGES, LANG. Here C.UTF-8 in
    // LC_ALL outweighs two Japanese values.
    QTest::newRow("LC_ALL before both") << QByteArray("C.UTF-8") << QByteArray("ja_JP.UTF-8")
                                        << QByteArray("ja_JP.UTF-8") << false;
    QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << false;
}

// --help speaks the locale's language, and either text names every option and every exit
// status the service ends with.
void tst_Service::usage()
{
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcMessages);
    QFETCH(QByteArray, lang);
    QFETCH(bool, japanese);
    // constData() of a null QByteArray points to an empty string and is not a null pointer, so an
    // unset variable has to be turned into nullptr here, as getenv() would give it.
    auto value = [](const QByteArray &v) { return v.isNull() ? nullptr : v.constData(); };
    QCOMPARE(japaneseUsage(value(lcAll), value(lcMessages), value(lang)), japanese);
    const QString text = serviceUsage(japanese);
    QCOMPARE(text.startsWith(QStringLiteral("使い方")), japanese);
    for (const char *option : {"--folder", "--metrics", "--metrics-allow", "--web.config.file",
                               "--check-config", "--help", "--version", "SIGHUP", "SIGTERM"})
        QVERIFY2(text.contains(QLatin1String(option)), option);
    // Each status is sought as its number followed by a space, so both languages have to set out
    // the list that way.
    for (int status : {int(ExitOk), int(ExitBadFile), int(ExitUsage), int(ExitNoFolder),
                       int(ExitFolderHeld), ExitNoLock})
        QVERIFY2(text.contains(QStringLiteral("%1 ").arg(status)), qPrintable(QString::number(status)));
}

void tst_Service::defaultFolder_data()
{
    QTest::addColumn<QString>("xdg");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("folder");
    QTest::newRow("XDG_DATA_HOME") << "/x/data" << "/home/u" << "/x/data/quorvel";
    QTest::newRow("HOME") << "" << "/home/u" << "/home/u/.local/share/quorvel";
    // "data" is not absolute, so it counts as not set and HOME decides, giving
    // /home/u/.local/share/quorvel.
    QTest::newRow("relative XDG_DATA_HOME passed over") << "data" << "/home/u"
                                                        << "/home/u/.local/share/quorvel";
    // An empty result means that there is no default folder; a relative HOME ends the same way.
    QTest::newRow("neither") << "" << "" << "";
    QTest::newRow("relative HOME") << "" << "u" << "";
}

void tst_Service::defaultFolder()
{
    QFETCH(QString, xdg);
    QFETCH(QString, home);
    QFETCH(QString, folder);
    QCOMPARE(defaultWorkingFolder(xdg, home), folder);
}

void tst_Service::journalLines()
{
    // A line break would split one message into several journal entries, so LF and CR LF each
    // become one space. The prefix <3> is the syslog level for errors, which systemd reads from
    // standard error. Without it, as below, the text stays as it is and its final line end is not
    // doubled.
    QCOMPARE(journalLine(Priority::Error, "a\nb\r\nc", true), QStringLiteral("<3>a b c\n"));
    QCOMPARE(journalLine(Priority::Info, "監視を始めます。\n", false),
             QStringLiteral("監視を始めます。\n"));
}

void tst_Service::oldLogsRemoved()
{
    // [Log] KeepDays= is followed at the start and at each change of date, as by the desktop.
    WorkDir dir;
    WorkDir::write("Quorvel.ini", kSettings);
    WorkDir::write("Environment.ini", table("\"pc01\",\"127.0.0.5\",0,2"));
    WorkDir::write("Options.ini", "[Log]\r\nKeepDays=3\r\n");
    QVERIFY(QDir().mkdir("LOG"));
    // Three days kept: with today's file the three newest are 0330, 0331 and 0401.
    for (const char *name : {"20040325.log", "20040330.log", "20040331.log", "notes.log"})
        WorkDir::write(QStringLiteral("LOG/") + name, "-");
    Run r;
    // Set before the start, because the first removal already goes by this date.
    r.clock.current = QDateTime(QDate(2004, 4, 1), QTime(9, 0));
    QCOMPARE(r.service.start(QString()), -1);
    // Waited for, as the removal need not be finished when start() returns.
    QTRY_VERIFY(!QFile::exists("LOG/20040325.log"));
    QVERIFY(QFile::exists("LOG/20040330.log"));
    // One second into the next day the three days kept are 0331, 0401 and 0402, so 0330 goes. It
    // takes a pass for the service to notice the new date. notes.log has no date for a name and
    // stays through both removals.
    r.clock.current = QDateTime(QDate(2004, 4, 2), QTime(0, 0, 1));
    r.service.monitor().runPass();
    QTRY_VERIFY(!QFile::exists("LOG/20040330.log"));
    QVERIFY(QFile::exists("LOG/notes.log"));
}

// Standard error (the journal's way in) while it lives.
class CapturedStderr
{
public:
    CapturedStderr()
    {
        // Text still buffered belongs to the time before the capture and must go out to the real
        // standard error.
        std::fflush(stderr);
        // Keeps a second descriptor for the real standard error, since dup2() below closes the
        // original one.
        m_saved = dup(STDERR_FILENO);
        m_file.open();
        dup2(m_file.handle(), STDERR_FILENO);
    }
    // A failed check returns from the test early, perhaps before text() was called; standard error
    // must come back even then.
    ~CapturedStderr() { restore(); }
    QString text()
    {
        // Reading ends the capture: the buffer is flushed into the file first, and later output
        // goes to the real standard error again.
        restore();
        // The duplicated descriptor shares its file offset with m_file, so after the writing it
        // stands at the end of the text.
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

private:
    void restore()
    {
        // -1 marks standard error as already restored, which lets the destructor run after text()
        // without closing a descriptor twice.
        if (m_saved < 0)
            return;
        // Flushed while the descriptor still points to the file; after the switch the buffered
        // text would miss the capture.
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

// Refused ICMP on both routes: the journal tells it once with the fix for the unit, and no
// pass of that time leaves a block in the day's log.
void tst_Service::cannotProbeToldForTheUnit()
{
    WorkDir dir;
    WorkDir::write("Quorvel.ini", kSettings);
    WorkDir::write("Environment.ini", table("\"pc01\",\"127.0.0.5\",0,2"));
    QVERIFY(QDir().mkdir("LOG"));
    Run r;
    // The loopback would answer if it were probed, so its outcome below can only come from the
    // refusal.
    r.prober.answering = {"127.0.0.1"};
    r.prober.failure = {ProbeTrouble::Kind::NotPermitted, EPERM,
                        QStringLiteral("/usr/libexec/quorvel/quorvel-rawping")};
    r.clock.current = QDateTime(QDate(2004, 4, 1), QTime(9, 0));
    QList<PassReport> passes;
    // Connected before the start because start() brings a pass of its own: that one and the two
    // run by hand make the three expected.
    connect(&r.service.monitor(), &Monitor::passFinished,
            [&passes](const PassReport &p) { passes << p; });
    CapturedStderr err;
    QCOMPARE(r.service.start(QString()), -1);
    r.service.monitor().runPass();
    r.service.monitor().runPass();
    QTRY_COMPARE(passes.size(), 3);
    const QString told = err.text();
    // Three refused passes, but one message: repeating it at every interval would flood the
    // journal.
    QCOMPARE(told.count(QStringLiteral("AmbientCapabilities=CAP_NET_RAW")), 1);
    QVERIFY2(told.contains(QStringLiteral("CapabilityBoundingSet=CAP_NET_RAW")), qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("ping_group_range")), qPrintable(told));
    for (const PassReport &p : passes) {
        QVERIFY(!p.probePermitted());
        // A point that could not be probed is not counted as failing to answer, which would read
        // as an outage.
        QCOMPARE(p.points[1].outcome, Outcome::NotProbed);
    }
    // Logging is on in kSettings and LOG exists, so the lack of files comes from the refused
    // passes.
    QVERIFY(QDir("LOG").entryList(QDir::Files).isEmpty());
}

void tst_Service::optionsReloaded_data()
{
    QTest::addColumn<QByteArray>("before"); // Options.ini at start; null: no file
    QTest::addColumn<QByteArray>("after");  // at SIGHUP
    QTest::addColumn<QString>("argument");  // --metrics
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<int>("downAfter"); // in force afterwards
    QTest::addColumn<int>("keepDays");
    QTest::addColumn<QString>("serving"); // "none", "same" port as before, "new" port
    // Port 0 lets the system pick a free port, so test runs cannot collide; the number in use has
    // to be asked from metricsPort().
    const QByteArray loopback = "[Metrics]\r\nListen=127.0.0.1:0\r\n";
    QTest::newRow("DownAfter and KeepDays")
        << QByteArray("[Notifications]\r\nDownAfter=2\r\n")
        << QByteArray("[Notifications]\r\nDownAfter=4\r\n[Log]\r\nKeepDays=5\r\n") << QString()
        << true
        << QStringList{"「Options.ini」を読み直しました（SIGHUP）：ログの保存期間 すべて → 5 日",
                       "「Options.ini」を読み直しました（SIGHUP）：接続が切れたとみなす応答なしの回数 2 回 → 4 回"}
        << 4 << 5 << "none";
    // The file differs only by a comment, and what counts is the values read: one line says that
    // nothing changed.
    QTest::newRow("unchanged") << QByteArray("[Log]\r\nKeepDays=9\r\n")
                               << QByteArray("; a comment\r\n[Log]\r\nKeepDays=9\r\n") << QString()
                               << true
                               << QStringList{"「Options.ini」を読み直しました（SIGHUP）。変更はありません。"}
                               << 2 << 9 << "none";
    // The new file also lacks [Metrics], yet the endpoint stays: an unusable file is refused as a
    // whole, and no part of it is put in force.
    QTest::newRow("malformed: the settings in force stay")
        << QByteArray("[Notifications]\r\nDownAfter=3\r\n" + loopback)
        << QByteArray("[Notifications]\r\nDownAfter=many\r\n") << QString() << false
        << QStringList{"「Options.ini」を読み直せません（SIGHUP）：", "DownAfter の値「many」",
                       "これまでの設定で続けます。"}
        << 3 << 0 << "same";
    QTest::newRow("an address: the endpoint starts")
        << QByteArray() << loopback << QString() << true
        << QStringList{"メトリクスの公開先 なし → 127.0.0.1:0", "メトリクスを http://127.0.0.1:"} << 2
        << 0 << "new";
    QTest::newRow("another address: the endpoint moves")
        << loopback << QByteArray("[Metrics]\r\nListen=127.0.0.2:0\r\n") << QString() << true
        << QStringList{"メトリクスの公開先 127.0.0.1:0 → 127.0.0.2:0", "メトリクスを http://127.0.0.2:"}
        << 2 << 0 << "new";
    // The reload still succeeds, since the file itself can be read. Port 99999 is above 65535, so
    // the endpoint cannot move and goes on at its old address.
    QTest::newRow("an address that cannot be used: the endpoint stays")
        << loopback << QByteArray("[Metrics]\r\nListen=127.0.0.1:99999\r\n") << QString() << true
        << QStringList{"メトリクスの公開先 127.0.0.1:0 → 127.0.0.1:99999", "これまでのアドレスで公開を続けます。"}
        << 2 << 0 << "same";
    QTest::newRow("the address taken away: the endpoint stops")
        << loopback << QByteArray("[Log]\r\nKeepDays=1\r\n") << QString() << true
        << QStringList{"メトリクスの公開先 127.0.0.1:0 → なし", "メトリクスの公開をやめます。"} << 2
        << 1 << "none";
    // The command line outranks the file: the Listen= value is read, but the endpoint stays where
    // --metrics put it.
    QTest::newRow("--metrics given: Listen= changes nothing")
        << QByteArray() << QByteArray("[Metrics]\r\nListen=127.0.0.2:0\r\n") << "127.0.0.1:0" << true
        << QStringList{"メトリクスは --metrics で指定された 127.0.0.1:0 で公開を続けます"} << 2 << 0
        << "same";
}

// SIGHUP reads Options.ini again through the service's one owner of it: what changed is put
// in force and told, line by line; a file that cannot be used keeps what is in force.
void tst_Service::optionsReloaded()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, argument);
    QFETCH(bool, ok);
    QFETCH(QStringList, told);
    QFETCH(int, downAfter);
    QFETCH(int, keepDays);
    QFETCH(QString, serving);
    WorkDir dir;
    WorkDir::write("Quorvel.ini", kSettings);
    WorkDir::write("Environment.ini", table("\"pc01\",\"127.0.0.5\",0,2"));
    if (!before.isNull())
        WorkDir::write("Options.ini", before);
    Run r;
    QCOMPARE(r.service.start(argument), -1);
    // Read before the reload to compare with afterwards; 0 means that no endpoint is running.
    const uint16_t port = r.service.metricsPort();
    WorkDir::write("Options.ini", after);
    // The capture begins after the start, so the text holds only what the reload tells.
    CapturedStderr err;
    QCOMPARE(r.service.reload(), ok);
    const QString text = err.text();
    for (const QString &line : told)
        QVERIFY2(text.contains(line), qPrintable(text));
    // A reload must not speak of falling back to the default settings, as the ones in force are
    // kept.
    QVERIFY2(!text.contains("既定の設定"), qPrintable(text));
    QCOMPARE(r.service.options().downAfter, downAfter);
    QCOMPARE(r.service.options().keepDays, keepDays);
    // After a move the system may pick the same number at the new address, so "new" asks only for
    // some port and does not compare it with the old one.
    if (serving == "none")
        QCOMPARE(r.service.metricsPort(), uint16_t(0));
    else if (serving == "same")
        QCOMPARE(r.service.metricsPort(), port);
    else
        QVERIFY(r.service.metricsPort() != 0); // where, the journal tells
    // Without this, a "same" row would also pass if the endpoint had not started at all, with 0
    // equal to 0.
    QVERIFY(serving != "same" || port != 0);
    // The file is read, never written.
    QCOMPARE(WorkDir::read("Options.ini"), after);
}

// A save cut short (a kill, a power cut) leaves its temporary file; the service removes it
// once it holds the folder, as the desktop program does, and touches nothing while another
// program holds it.
void tst_Service::cutShortSavesRemovedOnceHeld()
{
    WorkDir dir;
    // The names removed have a leading dot, one of the three configuration files, ".quorvel-" and
    // exactly six characters. Each name in the second list breaks one part of that: no dot, five
    // characters, seven, another file, or no such suffix at all.
    const QStringList leftovers = {".Environment.ini.quorvel-Ab12Cd", ".Quorvel.ini.quorvel-zq9kd2",
                                   ".Options.ini.quorvel-0x1Y2z"};
    // A user's own copies, and names a save never uses.
    const QStringList kept = {"Environment.ini.quorvel-Ab12Cd", ".Environment.ini.quorvel-Ab12C",
                              ".Environment.ini.quorvel-Ab12Cde", ".other.ini.quorvel-Ab12Cd",
                              "Environment.ini.Backup"};
    for (const QString &name : leftovers + kept)
        WorkDir::write(name, "junk\n");

    std::unique_ptr<FolderLock> lock;
    // -1 again means go on. The lock is handed back through the argument and has to stay alive to
    // the end of the test, or the second attempt below would not be refused.
    QCOMPARE(Service::holdFolder(lock), -1);
    QVERIFY(lock && lock->held());
    for (const QString &name : leftovers)
        QVERIFY2(!QFile::exists(name), qPrintable(name));
    for (const QString &name : kept)
        QVERIFY2(QFile::exists(name), qPrintable(name));

    // A second service on the same folder is refused and removes nothing.
    WorkDir::write(leftovers.first(), "a save of the first one, going on\n");
    // This time the temporary file stands for a save in progress by the holder. Removing it would
    // destroy that save, so the folder must be held before anything is cleaned up.
    std::unique_ptr<FolderLock> second;
    CapturedStderr err;
    QCOMPARE(Service::holdFolder(second), int(ExitFolderHeld));
    QVERIFY(!second->held());
    QVERIFY(!err.text().isEmpty());
    QVERIFY(QFile::exists(leftovers.first()));
}

void tst_Service::logFolderTold_data()
{
    // Only the end of the message; the test puts the opening bracket and the absolute path of LOG
    // in front.
    QTest::addColumn<QString>("told"); // what the journal gets
    QTest::newRow("LOG is a file") << QStringLiteral(
        "」はフォルダーではなくファイルのため、ログを記録できません。監視は続けます。");
    QTest::newRow("LOG cannot be made")
        << QStringLiteral("」を作成できません。ログは記録されませんが、監視は続けます。");
}

// A log folder that cannot be had is told, and the service monitors all the same.
void tst_Service::logFolderTold()
{
    QFETCH(QString, told);
    WorkDir dir;
    WorkDir::write("Quorvel.ini", kSettings);
    WorkDir::write("Environment.ini", table("\"pc01\",\"127.0.0.5\",0,2"));
    if (QTest::currentDataTag() == QByteArray("LOG is a file"))
        WorkDir::write("LOG", "not a folder");
    else // a link to nowhere: no entry to use, and none can be made in its place
        QVERIFY(QFile::link("missing/LOG", "LOG"));
    Run r;
    CapturedStderr err;
    // Logging is on, yet a LOG that cannot be used does not stop the start.
    QCOMPARE(r.service.start(QString()), -1);
    const QString text = err.text();
    QVERIFY2(text.contains(QStringLiteral("「") + QDir::current().absoluteFilePath("LOG") + told),
             qPrintable(text));
    // Probes have gone out, so the promise in the message that monitoring goes on is kept.
    QVERIFY(r.prober.batches.load() > 0);
}

// Each pass reaches the metrics with the interval and DownAfter in force, also after a
// SIGHUP changed them.
void tst_Service::metricsFollowTheSettings()
{
    WorkDir dir;
    WorkDir::write("Quorvel.ini", kSettings);
    WorkDir::write("Environment.ini", table("\"pc01\",\"127.0.0.5\",0,2"));
    WorkDir::write("Options.ini", "[Notifications]\r\nDownAfter=4\r\n");
    Run r;
    QCOMPARE(r.service.start(QString()), -1);
    // Finds the sample line of a family without labels: "quorvel_interval_seconds 2" gives "2".
    // The space after the name keeps out longer names and samples with labels, and the lines of
    // help and type begin with "#". A family not there yet gives an empty string, so a waiting
    // check tries again.
    auto value = [&r](const char *family) {
        const QString text = QString::fromStdString(std::string(r.service.metrics().text()));
        for (const QString &line : text.split(u'\n'))
            if (line.startsWith(QLatin1String(family) + u' '))
                return line.mid(int(qstrlen(family)) + 1);
        return QString();
    };
    // The wait is for the first pass to reach the metrics; DownAfter comes with the same pass and
    // needs no wait of its own.
    QTRY_COMPARE(value("quorvel_interval_seconds"), QStringLiteral("2"));
    QCOMPARE(value("quorvel_down_after_passes"), QStringLiteral("4"));

    WorkDir::write("Quorvel.ini", "5,0,1,1,1,0,1,128\r\n5055,4150,0,0\r\n3570,3660,0,0\r\n");
    WorkDir::write("Options.ini", "[Notifications]\r\nDownAfter=6\r\n");
    QVERIFY(r.service.reload());
    // The new values arrive with a pass, so one is run after the reload: the interval goes from 2
    // to 5 and DownAfter from 4 to 6.
    r.service.monitor().runPass();
    QTRY_COMPARE(value("quorvel_interval_seconds"), QStringLiteral("5"));
    QCOMPARE(value("quorvel_down_after_passes"), QStringLiteral("6"));
}

// No display is needed, but the application object is: the QTRY_ checks turn its event loop while
// they wait.
QTEST_GUILESS_MAIN(tst_Service)
#include "tst_service.moc"
