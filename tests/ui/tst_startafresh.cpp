/*
 * Tests what the program does at start-up when Quorvel.ini or Environment.ini cannot be used, and
 * which files in the working folder it may rename, delete or leave. Each test builds a UiFixture,
 * writes the files, queues answers for the message boxes, then starts the program and lets it
 * settle. It then compares the boxes shown, the windows, the run state and the folder with what is
 * expected. Queued answers and clock changes have to be in place before the step that uses them.
 * The last two tests cover the removal of left-over temporary files and of old logs.
 */
#include "BadFiles.h"
#include "UiFixture.h"
#include "ui/frmCUI.h"
#include "ui/frmInitialize.h"

#include <QLabel>
#include <QLockFile>
#include <QPushButton>
#include <QRadioButton>

using namespace quorvel;

namespace
{
const QString kStamp = QStringLiteral(".broken-20040401-090503"); // the fake clock's time
// startAfresh() recognises a bad file by comparing its content with these two constants, so a row
// that is meant to be bad has to use them unchanged.
const QByteArray kBadSettings = "60,0,0\r\n";
const QByteArray kBadTable = "\"pc01\",\"127.0.0.2\",x,2\r\n";
} // namespace

// A configuration file that cannot be used at start-up: the user may quit, nothing
// written, or set it aside and start afresh; nothing is ever lost.
class TestStartAfresh : public QObject
{
    Q_OBJECT
private slots:
    void startAfresh_data();
    void startAfresh();
    void quitWritesNothing();
    void endFromOutsideDuringTheBoxes_data();
    void endFromOutsideDuringTheBoxes();
    void unreadableFileIsNotOffered();
    void interruptedSavesRemovedAfterTheLock_data();
    void interruptedSavesRemovedAfterTheLock();
    void oldLogsRemoved();
};

// Qt Test runs startAfresh() once for each row. In "follows", "view" means monitoring starts at
// once, while "dialog" means the first-start dialog is waiting and nothing has been probed.
void TestStartAfresh::startAfresh_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<bool>("asideTaken"); // a broken copy of the same second exists already
    QTest::addColumn<QString>("follows"); // "view" or "dialog"
    QTest::newRow("bad Quorvel.ini: Environment.ini monitored with the defaults")
        << kBadSettings << pointTableFile() << false << "view";
    QTest::newRow("bad Environment.ini: first-start dialog with the loaded settings")
        << settingsFile(9, 0, 1, 1, 1, 1, 0) << kBadTable << false << "dialog";
    QTest::newRow("both bad: both set aside, first-start dialog with the defaults")
        << kBadSettings << kBadTable << false << "dialog";
    QTest::newRow("name taken: the earlier broken copy stays")
        << kBadSettings << pointTableFile() << true << "view";
}

void TestStartAfresh::startAfresh()
{
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, table);
    QFETCH(bool, asideTaken);
    QFETCH(QString, follows);
    UiFixture f;
    f.writeConfig(settings, table);
    const bool badSettings = settings == kBadSettings;
    const bool badTable = table == kBadTable;
    if (asideTaken)
        WorkDir::write("Quorvel.ini" + kStamp, "earlier");
    // Enough answers for two bad files, one pair each. With a single bad file only the first pair
    // is used, which the box count below confirms.
    f.boxes.answers = {MsgAnswer::StartAfresh, MsgAnswer::Ok, MsgAnswer::StartAfresh,
                       MsgAnswer::Ok};
    f.program->start();
    UiFixture::settle();

    // Each bad file: the question with its two ways on, then where the file went.
    const int bad = int(badSettings) + int(badTable);
    QCOMPARE(f.boxes.shown.size(), 2 * bad);
    // The order matters: entry k is matched with boxes 2k and 2k+1. With both files bad, boxes 0
    // and 1 must concern Quorvel.ini, and boxes 2 and 3 Environment.ini.
    QStringList moved;
    if (badSettings)
        moved << "Quorvel.ini";
    if (badTable)
        moved << "Environment.ini";
    for (int k = 0; k < bad; ++k) {
        const auto &question = f.boxes.shown[2 * k];
        const auto &notice = f.boxes.shown[2 * k + 1];
        QCOMPARE(question.buttons, MsgButtons::QuitOrStartAfresh);
        QVERIFY2(question.text.contains(f.dir.path() + "/" + moved[k]), qPrintable(question.text));
        // The Japanese for "line number ...", so the question has to point to a line of the file
        // and not just name the file.
        QVERIFY(question.text.contains("行目"));
        // If the stamped name is taken, a counter is added: Quorvel.ini then goes to
        // Quorvel.ini.broken-20040401-090503-2, and the earlier copy keeps its content.
        const QString aside =
            moved[k] + kStamp + (asideTaken && moved[k] == "Quorvel.ini" ? "-2" : "");
        QVERIFY2(notice.text.contains(f.dir.path() + "/" + aside), qPrintable(notice.text));
        // Renamed aside byte for byte.
        QCOMPARE(WorkDir::read(aside), moved[k] == "Quorvel.ini" ? settings : table);
        QVERIFY(!QFileInfo::exists(moved[k]));
    }
    if (asideTaken)
        QCOMPARE(WorkDir::read("Quorvel.ini" + kStamp), QByteArray("earlier"));
    // The good file is untouched.
    if (!badSettings)
        QCOMPARE(WorkDir::read("Quorvel.ini"), settings);
    if (!badTable)
        QCOMPARE(WorkDir::read("Environment.ini"), table);

    const PublicModule &s = f.program->state();
    QVERIFY(!f.program->run().finished());
    if (follows == "view") {
        QVERIFY(!f.program->windows().exists(WindowId::Initialize));
        QVERIFY(f.program->window<frmCUI>().isVisible());
        QCOMPARE(f.program->window<frmCUI>().lblPoint[2]->text(), QString("pc01"));
        QCOMPARE(s.intInterval, int16_t(60)); // the default settings
        QCOMPARE(s.intConfigured, int16_t(1));
        QCOMPARE(f.prober.batches, 1);
        return;
    }
    QVERIFY(f.program->windows().exists(WindowId::Initialize));
    frmInitialize &d = f.program->window<frmInitialize>();
    QVERIFY(d.isVisible());
    QCOMPARE(s.intConfigured, int16_t(0));
    QCOMPARE(f.prober.batches, 0);
    QVERIFY(!f.program->windows().exists(WindowId::CUI));
    // Index into each pair of radio buttons. With only Environment.ini bad, the loaded settings
    // must show: button 1 and interval 9. With both bad, the defaults must show: button 0 and
    // interval 60.
    const int choice = badSettings ? 0 : 1; // defaults, or the answers in Quorvel.ini
    QVERIFY(d.optTerm[choice]->isChecked());
    QVERIFY(d.optRTR[choice]->isChecked());
    QVERIFY(d.optPRT[choice]->isChecked());
    QVERIFY(d.optDHCP[choice]->isChecked());
    QCOMPARE(s.intInterval, int16_t(badSettings ? 60 : 9));
    // Quitting from here still writes nothing.
    f.boxes.answers = {MsgAnswer::Ok};
    d.cmdCancel->click();
    UiFixture::settle();
    QVERIFY(f.program->run().finished());
    // Quorvel.ini is there only if it was good from the start; one that was set aside must not be
    // created again by cancelling the dialog.
    QCOMPARE(QFileInfo::exists("Quorvel.ini"), !badSettings);
    QVERIFY(!QFileInfo::exists("Environment.ini"));
}

void TestStartAfresh::quitWritesNothing()
{
    UiFixture f;
    f.writeConfig(settingsFile(), kBadTable);
    const auto before = folderSnapshot();
    f.boxes.answers = {MsgAnswer::Quit};
    f.program->start();
    UiFixture::settle();
    QCOMPARE(f.boxes.shown.size(), 1);
    QCOMPARE(f.boxes.shown[0].buttons, MsgButtons::QuitOrStartAfresh);
    QVERIFY(f.program->run().finished());
    QCOMPARE(f.program->run().exitStatus(), 1);
    // The LOG folder is left out of both snapshots, so a log written during the run does not count
    // as a change; everything else must match exactly.
    auto after = folderSnapshot();
    after.remove("LOG");
    auto was = before;
    was.remove("LOG");
    QCOMPARE(after, was);
}

void TestStartAfresh::endFromOutsideDuringTheBoxes_data()
{
    // Counted from 1 and compared with shown.size(), which already includes the box being shown
    // when onShow runs.
    QTest::addColumn<int>("box"); // the box during which SIGTERM comes
    QTest::addColumn<bool>("moved");
    QTest::newRow("during the question: nothing moved") << 1 << false;
    QTest::newRow("during the notice: moved, nothing more") << 2 << true;
}

void TestStartAfresh::endFromOutsideDuringTheBoxes()
{
    QFETCH(int, box);
    QFETCH(bool, moved);
    UiFixture f;
    f.writeConfig(kBadSettings, pointTableFile());
    // Only the question gets an answer. In the second row the end request arrives while the notice
    // is open, after the file has been renamed.
    f.boxes.answers = {MsgAnswer::StartAfresh};
    f.boxes.onShow = [&] {
        if (f.boxes.shown.size() == box)
            f.program->run().terminateRequested();
    };
    f.program->start();
    UiFixture::settle();
    QVERIFY(f.program->run().finished());
    QCOMPARE(f.boxes.shown.size(), box);
    QCOMPARE(f.program->windows().count(), 0);
    QCOMPARE(f.prober.batches, 0);
    QCOMPARE(WorkDir::read("Environment.ini"), pointTableFile());
    QCOMPARE(WorkDir::read(moved ? "Quorvel.ini" + kStamp : "Quorvel.ini"), kBadSettings);
    QCOMPARE(QFileInfo::exists("Quorvel.ini"), !moved);
}

void TestStartAfresh::unreadableFileIsNotOffered()
{
    UiFixture f;
    WorkDir::write("Quorvel.ini", settingsFile());
    // A named pipe has no content to set aside, so the only button expected is Ok. StartAfresh is
    // queued all the same, and the snapshot at the end proves that the pipe was neither renamed
    // nor replaced.
    makeBadFile("Environment.ini", BadKind::Fifo, {});
    f.boxes.answers = {MsgAnswer::StartAfresh};
    f.program->start();
    UiFixture::settle();
    QCOMPARE(f.boxes.shown.size(), 1);
    QCOMPARE(f.boxes.shown[0].buttons, MsgButtons::Ok);
    QVERIFY(f.boxes.shown[0].text.contains("名前付きパイプ"));
    QVERIFY(f.program->run().finished());
    QCOMPARE(folderSnapshot().value("Environment.ini"), QByteArray("fifo"));
}

void TestStartAfresh::interruptedSavesRemovedAfterTheLock_data()
{
    QTest::addColumn<bool>("secondCopy");
    QTest::newRow("first copy removes them") << false;
    QTest::newRow("a second copy leaves the running copy's saves alone") << true;
}

void TestStartAfresh::interruptedSavesRemovedAfterTheLock()
{
    QFETCH(bool, secondCopy);
    UiFixture f;
    f.writeConfig();
    // The pattern is a leading dot, one of the three configuration file names, ".quorvel-" and
    // exactly six letters or digits. The near misses below each break one part of it: no dot in
    // front, five or seven characters, a hyphen among the six, another file name, or an X where a
    // dot belongs, which a regular expression with an unescaped dot would accept.
    const QStringList leftovers = {".Environment.ini.quorvel-AbC12x", ".Quorvel.ini.quorvel-zq9kd2",
                                   ".Quorvel.ini.quorvel-QWERTY", ".Options.ini.quorvel-x0X0x0"};
    // A user's own copies (also of the names earlier versions used for their temporary files,
    // which cannot be told from a user's), and names near to the temporary files' pattern.
    const QStringList kept = {"Environment.ini.Backup",          "Quorvel.ini.240401",
                              "Options.ini.keepme",              "Environment.ini.AbC12x",
                              "Quorvel.ini" + kStamp,            "Environment.ini.quorvel-AbC12x",
                              ".Environment.ini.quorvel-AbC12",  ".Environment.ini.quorvel-AbC12xy",
                              ".Environment.ini.quorvel-AbC1-x", ".other.ini.quorvel-AbC12x",
                              ".Environment.iniXquorvel-AbC12x"};
    for (const QString &name : leftovers + kept)
        WorkDir::write(name, "x");
    // "Folder" and "Link01" are six characters long, so these two names fit the pattern
    // completely; only their being a directory and a symbolic link keeps them. The link points to
    // Environment.ini, whose content is checked at the end.
    QDir().mkdir(".Quorvel.ini.quorvel-Folder");
    QFile::link("Environment.ini", ".Environment.ini.quorvel-Link01");
    // Holding the program's lock file here makes the started program the second copy. It must then
    // leave even the matching files, since they may belong to a save in progress.
    QLockFile other(f.services->lockPath);
    if (secondCopy)
        QVERIFY(other.tryLock(0));
    f.program->start();
    UiFixture::settle();
    for (const QString &name : leftovers)
        QCOMPARE(QFileInfo::exists(name), secondCopy);
    for (const QString &name : kept)
        QVERIFY2(QFileInfo::exists(name), qPrintable(name));
    QVERIFY(QFileInfo(".Quorvel.ini.quorvel-Folder").isDir());
    QVERIFY(QFileInfo(".Environment.ini.quorvel-Link01").isSymLink());
    QCOMPARE(WorkDir::read("Environment.ini"), pointTableFile());
}

// [Log] KeepDays= is followed at the start and at each change of date, as by the service.
void TestStartAfresh::oldLogsRemoved()
{
    UiFixture f;
    f.writeConfig();
    WorkDir::write("Options.ini", "[Log]\r\nKeepDays=3\r\n");
    QVERIFY(QDir().mkdir("LOG"));
    // Three days kept: with today's file the three newest are 0330, 0331 and 0401.
    for (const char *name : {"20040325.log", "20040330.log", "20040331.log", "notes.log"})
        WorkDir::write(QStringLiteral("LOG/") + name, "-");
    // Set before start(), because the first clean-up counts the days from this date.
    f.clock.current = QDateTime(QDate(2004, 4, 1), QTime(9, 0));
    f.program->start();
    UiFixture::settle();
    // Polled, so the removal may finish some time after settle() returns.
    QTRY_VERIFY(!QFile::exists("LOG/20040325.log"));
    QVERIFY(QFile::exists("LOG/20040330.log"));
    // One second past midnight. With a file for 0402 the three newest are 0331, 0401 and 0402, so
    // the next pass has to drop 0330. notes.log has no date as its name and stays throughout.
    f.clock.current = QDateTime(QDate(2004, 4, 2), QTime(0, 0, 1));
    f.program->monitor().runPass();
    QTRY_VERIFY(!QFile::exists("LOG/20040330.log"));
    QVERIFY(QFile::exists("LOG/20040331.log"));
    QVERIFY(QFile::exists("LOG/notes.log"));
}

// Supplies main() with the application object that the widgets need. The .moc include must follow
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestStartAfresh)
#include "tst_startafresh.moc"
