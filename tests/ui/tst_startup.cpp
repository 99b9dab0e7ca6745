/*
 * Drives the program from start() to each outcome a start can have, and checks windows, message
 * boxes, exit status and files afterwards. A test builds its own UiFixture, prepares the working
 * folder and the answers for the boxes, and only then calls start(), since that call reads the
 * files and takes the lock. Two readable files lead to monitoring, a missing one leads to the
 * environment dialog, and an unreadable one ends the run with status 1. A lock held elsewhere ends
 * it quietly with 0, a lock that cannot be had at all with 5.
 */
#include "EventDrain.h"
#include "UiFixture.h"
#include "ui/frmCUI.h"
#include "ui/frmGUI.h"
#include "ui/frmInitialize.h"
#include "ui/frmSetting.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLockFile>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

using namespace quorvel;

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// rows for the slot of the same name without the ending, which then runs once per row with a
// fixture of its own.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void storedConfigurationStartsMonitoring();
    void storedViewMode_data();
    void storedViewMode();
    void missingFileShowsDialog_data();
    void missingFileShowsDialog();
    void dialogLayout();
    void optionGroupsAreOneTabStop();
    void optionGroupWithoutChoiceIsReached();
    void cancelSequence_data();
    void cancelSequence();
    void secondInstanceEndsSilently();
    void noLockAtAllNoMonitoring();
    void ownLockIsNotASecondCopy();
    void unreadableFileEndsWithoutWriting_data();
    void unreadableFileEndsWithoutWriting();
    void logFolderTroubleToldOnce();
};

void TestStartup::storedConfigurationStartsMonitoring()
{
    UiFixture f;
    f.writeConfig(settingsFile(7));
    // The first pass is already done when start() returns: the labels and the batch count below
    // are read before any event is processed.
    f.program->start();
    QVERIFY(!f.program->windows().exists(WindowId::Initialize));
    frmCUI &cui = f.program->window<frmCUI>();
    QVERIFY(cui.isVisible());
    // Rows 1 and 3 cover both results of one pass: the first answers, the second does not. The
    // table's first record, pc01, stands in row 2, so the row number is not the record number.
    QCOMPARE(cui.lblStatus[1]->text(), QString("接続確認"));
    QCOMPARE(cui.lblStatus[3]->text(), QString("警告！"));
    QCOMPARE(cui.lblPoint[2]->text(), QString("pc01"));
    // The stored interval counts seconds and the tick period milliseconds, so 7 becomes 7000 here
    // while the label keeps the 7.
    QCOMPARE(f.program->monitor().tickPeriod(), 7000);
    QCOMPARE(cui.lblInterval->text(), QString("監視間隔：7秒"));
    QCOMPARE(f.prober.batches, 1);
    QCOMPARE(f.program->state().intConfigured, int16_t(1));
    QVERIFY(QFileInfo("LOG").isDir());
    QVERIFY(QFileInfo(QStringLiteral("LOG/20040401.log")).size() > 0);
    // Queued events have to run before the boxes are counted, or a box opened a moment later would
    // be missed.
    UiFixture::settle();
    QVERIFY(f.boxes.shown.isEmpty());
}

void TestStartup::storedViewMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("graphicShown");
    QTest::addColumn<bool>("passWroteGraphic");
    QTest::newRow("text view") << 0 << false << false;
    QTest::newRow("graphic view") << 1 << true << true;
    // Two separate decisions meet here. 7 is not 1, so the text view is the one shown; 7 is not 0,
    // so the pass writes to the graphic view. The visible text view therefore keeps empty status
    // cells.
    QTest::newRow("hand-edited 7") << 7 << false << true;
}

void TestStartup::storedViewMode()
{
    QFETCH(int, mode);
    QFETCH(bool, graphicShown);
    QFETCH(bool, passWroteGraphic);
    UiFixture f;
    f.writeConfig(settingsFile(5, mode));
    f.program->start();
    // exists() is asked first, so window<frmGUI>() is reached only when that window is loaded.
    QCOMPARE(f.program->windows().exists(WindowId::GUI) && f.program->window<frmGUI>().isVisible(),
             graphicShown);
    QCOMPARE(f.program->window<frmCUI>().isVisible(), !graphicShown);
    // The pass wrote the graphic view exactly when the mode is not 0.
    QCOMPARE(f.program->window<frmCUI>().lblStatus[1]->text().isEmpty(), passWroteGraphic);
    // For mode 7 this reads a window that is not visible: the pass writes its pictures there all
    // the same.
    if (passWroteGraphic)
        QCOMPARE(f.program->window<frmGUI>().pictureNumber(3), 10);
}

// Monitoring needs both files, so the rows take away both, then the one, then the other, and
// expect the same dialog each time.
void TestStartup::missingFileShowsDialog_data()
{
    QTest::addColumn<bool>("settings");
    QTest::addColumn<bool>("table");
    QTest::newRow("neither") << false << false;
    QTest::newRow("only Quorvel.ini") << true << false;
    QTest::newRow("only Environment.ini") << false << true;
}

void TestStartup::missingFileShowsDialog()
{
    QFETCH(bool, settings);
    QFETCH(bool, table);
    UiFixture f;
    // These values differ from the defaults checked below: interval 9 against 60, logging 0
    // against 1, and the second button or later in the groups for terminals, router, printer and
    // DHCP. Had the file been loaded without its partner, those checks would fail.
    if (settings)
        WorkDir::write("Quorvel.ini", settingsFile(9, 1, 2, 1, 1, 1, 0));
    if (table)
        WorkDir::write("Environment.ini", pointTableFile());
    // Kept for the comparison after start(): showing the dialog must not change the point table.
    const QByteArray before = WorkDir::read("Environment.ini");
    f.program->start();
    QVERIFY(f.program->windows().exists(WindowId::Initialize));
    frmInitialize &d = f.program->window<frmInitialize>();
    QVERIFY(d.isVisible());
    QVERIFY(d.optTerm[0]->isChecked());
    QVERIFY(d.optRTR[0]->isChecked());
    QVERIFY(d.optPRT[0]->isChecked());
    QVERIFY(d.optDHCP[0]->isChecked());
    const PublicModule &s = f.program->state();
    QCOMPARE(s.intInterval, int16_t(60));
    QCOMPARE(s.intLogging, int16_t(1));
    QCOMPARE(s.intConfigured, int16_t(0));
    QVERIFY(s.strPoint[2][0].isEmpty()); // nothing loaded
    // QRect::center() rounds to whole pixels, so a centred frame of odd size can lie one pixel
    // off; hence the tolerance of 1.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY(qAbs(d.frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(d.frameGeometry().center().y() - screen.center().y()) <= 1);
    // Gives a pass that was merely queued the chance to run, so that the zero below counts for
    // more than the moment after start().
    drainEvents();
    QCOMPARE(f.prober.batches, 0); // no pass, no timer
    QCOMPARE(f.clock.untilNextTimer(), -1);
    QVERIFY(!f.program->windows().exists(WindowId::CUI));
    QCOMPARE(WorkDir::read("Environment.ini"), before);
    // Without a configuration in force, Cancel can only offer to quit.
    f.boxes.answers = {MsgAnswer::Cancel};
    // The box is answered from the list within this click, so the answer has to be in place
    // beforehand and the question can be read on the next line.
    d.cmdCancel->click();
    QVERIFY(f.boxes.shown.last().text.contains("このまま終了しますか"));
}

// No configuration is written first, which is what makes start() open the dialog.
void TestStartup::dialogLayout()
{
    UiFixture f;
    f.program->start();
    frmInitialize &d = f.program->window<frmInitialize>();
    QCOMPARE(d.windowTitle(), QString("ネットワーク環境設定"));
    // Taller than the bare choices by the Internet host's row.
    QCOMPARE(d.size(), QSize(329, 341));
    QCOMPARE(d.windowType(), Qt::Dialog);
    QVERIFY(!(d.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(d.windowFlags() & Qt::WindowMaximizeButtonHint));
    // The controls are found by object name, so names such as cmdSetting and optTerm_2 have to
    // stay as they are, along with their positions.
    QCOMPARE(d.findChild<QPushButton *>("cmdSetting")->geometry(), QRect(136, 288, 65, 33));
    QCOMPARE(d.findChild<QRadioButton *>("optTerm_2")->text(), QString("2台"));
    QCOMPARE(d.findChild<QRadioButton *>("optDHCP_1")->geometry(), QRect(160, 16, 105, 17));
    QCOMPARE(d.findChild<QLabel *>("lblTitle")->text(),
             QString("ネットワーク環境を設定してください。"));
    QCOMPARE(d.font().family(), QString("MS UI Gothic"));
    // The close box is refused: the two buttons are the only way out.
    d.close();
    QVERIFY(f.program->windows().exists(WindowId::Initialize));
    // The option groups write through at once.
    d.optTerm[2]->click();
    d.optRTR[1]->click();
    d.optPRT[1]->click();
    d.optDHCP[1]->click();
    // The value stored is the index of the button clicked: optTerm[2] gives 2. No confirming
    // button is pressed in between.
    QCOMPARE(f.program->state().vntTermCount, 2);
    QCOMPARE(f.program->state().vntRouter, 1);
    QCOMPARE(f.program->state().vntPrinter, 1);
    QCOMPARE(f.program->state().intDHCP, int16_t(1));
}

// Tab lands on the checked option of a group and leaves the group with the next Tab; the
// arrow keys move the choice within the group, which the option's handler stores.
void TestStartup::optionGroupsAreOneTabStop()
{
    UiFixture f;
    f.program->start();
    frmInitialize &d = f.program->window<frmInitialize>();
    // Without an active window focusWidget() is null and the keys below would have no target.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    // Sends a key to whichever widget has the focus and returns the one that has it afterwards.
    // The comparisons below form one walk through the dialog, so each depends on where the line
    // before it ended.
    auto key = [](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), m);
        return QApplication::focusWidget();
    };
    // Starting on Cancel makes the first Tab wrap round to the first stop of the dialog, the DHCP
    // group.
    d.cmdCancel->setFocus();
    QCOMPARE(key(Qt::Key_Tab), d.optDHCP[0]); // "利用している", checked
    QCOMPARE(key(Qt::Key_Tab), d.optTerm[0]); // "なし", checked, last of its group
    QCOMPARE(key(Qt::Key_Tab), d.optRTR[0]);
    QCOMPARE(key(Qt::Key_Tab, Qt::ShiftModifier), d.optTerm[0]);
    // optTerm[0] stands after optTerm[2] in its group, so Left goes from index 0 to 2 and Right
    // goes back. The arrows follow the order on screen, not the array index.
    QCOMPARE(key(Qt::Key_Left), d.optTerm[2]);
    QVERIFY(d.optTerm[2]->isChecked());
    QCOMPARE(f.program->state().vntTermCount, 2);
    QCOMPARE(key(Qt::Key_Right), d.optTerm[0]);
    QCOMPARE(key(Qt::Key_Left), d.optTerm[2]);
    QCOMPARE(key(Qt::Key_Tab), d.optRTR[0]);
    // Coming back with Shift+Tab lands on optTerm[2] now, because the stop moves with the checked
    // option.
    QCOMPARE(key(Qt::Key_Tab, Qt::ShiftModifier), d.optTerm[2]);
    QCOMPARE(key(Qt::Key_Tab, Qt::ShiftModifier), d.optDHCP[0]);
    QCOMPARE(key(Qt::Key_Right), d.optDHCP[1]);
    QCOMPARE(f.program->state().intDHCP, int16_t(1));
    QCOMPARE(key(Qt::Key_Tab), d.optTerm[2]);
}

// A group with none checked (a hand-edited value) is still reached: on its first option.
void TestStartup::optionGroupWithoutChoiceIsReached()
{
    UiFixture f;
    f.writeConfig();
    f.program->start();
    // 7 matches neither router button, 0 or 1. It is set in the state after start() and before the
    // click, because the dialog takes its choices from the state when it is shown.
    f.program->state().vntRouter = 7;
    f.program->window<frmCUI>().cmdSet->click();
    frmInitialize &d = f.program->window<frmInitialize>();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QVERIFY(!d.optRTR[0]->isChecked() && !d.optRTR[1]->isChecked());
    // Begins one stop before the router group, so that a single Tab has to enter it.
    d.optTerm[2]->setFocus();
    QTest::keyClick(d.optTerm[2], Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), d.optRTR[0]);
    QTest::keyClick(d.optRTR[0], Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), d.optPRT[0]);
}

void TestStartup::cancelSequence_data()
{
    QTest::addColumn<bool>("configured");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("dialogStays");
    QTest::newRow("first start, OK quits")
        << false << int(MsgAnswer::Ok)
        << "ネットワーク環境が設定されていません。このまま終了しますか？" << false;
    QTest::newRow("first start, Cancel stays")
        << false << int(MsgAnswer::Cancel)
        << "ネットワーク環境が設定されていません。このまま終了しますか？" << true;
    QTest::newRow("configured, OK continues")
        << true << int(MsgAnswer::Ok) << "現在の設定を継続します。" << false;
    QTest::newRow("configured, Cancel stays")
        << true << int(MsgAnswer::Cancel) << "現在の設定を継続します。" << true;
}

// Runs the question behind Cancel for both origins of the dialog. From the first start, OK ends
// the program; from the text view, OK brings that view back. Cancel in the box keeps the dialog in
// either case.
void TestStartup::cancelSequence()
{
    QFETCH(bool, configured);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(bool, dialogStays);
    UiFixture f;
    if (configured) {
        f.writeConfig();
        f.program->start();
        f.program->window<frmCUI>().cmdSet->click();
        QVERIFY(!f.program->window<frmCUI>().isVisible());
        f.program->window<frmInitialize>().optTerm[1]->click(); // a changed choice is kept after OK
    } else {
        f.program->start();
    }
    frmInitialize &d = f.program->window<frmInitialize>();
    QVERIFY(d.isVisible());
    f.boxes.answers = {MsgAnswer(answer)};
    d.cmdCancel->click();
    QCOMPARE(f.boxes.shown.size(), 1);
    QCOMPARE(f.boxes.shown[0].text, question);
    QCOMPARE(f.boxes.shown[0].title, QString("確認"));
    QCOMPARE(f.boxes.shown[0].buttons, MsgButtons::OkCancel);
    QCOMPARE(f.boxes.shown[0].icon, MsgIcon::None);
    UiFixture::settle();
    QCOMPARE(f.program->windows().exists(WindowId::Initialize), dialogStays);
    if (dialogStays)
        return;
    if (configured) {
        QVERIFY(f.program->window<frmCUI>().isVisible());
        // The stored count was 2 and the click on optTerm[1] made it 1. Closing then writes it as
        // the third item, so the file begins with 5,0,1.
        QCOMPARE(f.program->state().vntTermCount, 1);
        f.program->window<frmCUI>().close();
        UiFixture::settle();
        QVERIFY(WorkDir::read("Quorvel.ini").startsWith("5,0,1,"));
    } else {
        QVERIFY(f.program->run().finished());
        QCOMPARE(f.program->run().exitStatus(), 0);
        // Leaving no files behind matters for the next start, which shows the dialog again only
        // while one of them is missing.
        QVERIFY(!QFile::exists("Quorvel.ini"));
        QVERIFY(!QFile::exists("Environment.ini"));
    }
}

void TestStartup::secondInstanceEndsSilently()
{
    UiFixture f;
    f.writeConfig();
    // Nothing in the folder is read: a malformed options file would be told.
    WorkDir::write("Options.ini", "[Notifications]\r\nDownAfter=zwei\r\n");
    // Plays the first copy: it takes the lock on the program's own path before start() and holds
    // it until the end of the test, when its destructor lets go.
    QLockFile other(f.services->lockPath);
    QVERIFY(other.tryLock(0));
    // Cleared first, so that a LOG folder found afterwards could only come from start().
    QDir().rmdir("LOG");
    f.program->start();
    UiFixture::settle();
    QVERIFY(f.program->run().finished());
    QCOMPARE(f.program->run().exitStatus(), 0);
    QCOMPARE(f.program->windows().count(), 0);
    QVERIFY(!QFileInfo::exists("LOG"));
    QCOMPARE(f.prober.batches, 0);
    QVERIFY(f.boxes.shown.isEmpty());
}

// Where no lock of any kind can be had, a second program could not be kept out: this one
// does not monitor either, says why in a box and ends with a status of its own.
void TestStartup::noLockAtAllNoMonitoring()
{
    UiFixture f;
    f.writeConfig();
    // The program built by the fixture goes away before the lock path changes; the new one is
    // built from the same services and so gets the new path.
    f.program.reset();
    // The folder "gone" is not there, so no lock file can be created in it. This differs from a
    // lock somebody else holds, which ends without a box.
    f.services->lockPath = f.dir.path() + "/gone/.quorvel.lock";
    f.program = std::make_unique<Program>(*f.services);
    f.program->start();
    UiFixture::settle();
    QVERIFY(f.program->run().finished());
    QCOMPARE(f.program->run().exitStatus(), 5);
    QCOMPARE(f.program->windows().count(), 0);
    QCOMPARE(f.prober.batches, 0);
    QCOMPARE(f.boxes.shown.size(), 1);
    QVERIFY2(f.boxes.shown[0].text.contains("作業フォルダー「" + f.dir.path() +
                                            "/gone」をロックできません") &&
                 f.boxes.shown[0].text.contains("監視しません"),
             qPrintable(f.boxes.shown[0].text));
}

// If the lock this program holds itself counted as a second copy, loading the dialog later would
// end the run, just as in secondInstanceEndsSilently().
void TestStartup::ownLockIsNotASecondCopy()
{
    UiFixture f;
    f.writeConfig();
    f.program->start();
    // The text view shows the environment dialog: its load handler runs again.
    f.program->window<frmCUI>().cmdSet->click();
    QVERIFY(f.program->windows().exists(WindowId::Initialize));
    QVERIFY(f.program->window<frmInitialize>().isVisible());
    QVERIFY(!f.program->run().finished());
}

// Each row pairs one broken file with a sound one, so the box has to name the right one. The first
// has 3 items where a full line has 8; the second has x where a number belongs.
void TestStartup::unreadableFileEndsWithoutWriting_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("named");
    QTest::newRow("settings short of items")
        << QByteArray("60,0,0\r\n") << pointTableFile() << "Quorvel.ini";
    QTest::newRow("point table with a broken record")
        << settingsFile() << QByteArray("\"a\",\"b\",x,0\r\n") << "Environment.ini";
}

void TestStartup::unreadableFileEndsWithoutWriting()
{
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, table);
    QFETCH(QString, named);
    UiFixture f;
    f.writeConfig(settings, table);
    f.program->start();
    UiFixture::settle();
    QCOMPARE(f.boxes.shown.size(), 1);
    QVERIFY(f.boxes.shown[0].text.contains(named));
    QVERIFY(f.boxes.shown[0].text.contains("行目"));
    QVERIFY(f.program->run().finished());
    QCOMPARE(f.program->run().exitStatus(), 1);
    // Ending must skip the usual saving: otherwise values that were never read would replace what
    // the user could still repair by hand.
    QCOMPARE(WorkDir::read("Quorvel.ini"), settings);
    QCOMPARE(WorkDir::read("Environment.ini"), table);
    QCOMPARE(f.prober.batches, 0);
}

void TestStartup::logFolderTroubleToldOnce()
{
    UiFixture f;
    f.writeConfig();
    WorkDir::write("LOG", "not a folder");
    f.program->start();
    // The same trouble lasts through start() and three ticks, yet one box is expected, not one per
    // pass.
    for (int k = 0; k < 3; ++k)
        f.program->monitor().tick();
    UiFixture::settle();
    QCOMPARE(f.boxes.shown.size(), 1);
    QVERIFY(f.boxes.shown[0].text.contains("LOG"));
    QCOMPARE(f.program->window<frmCUI>().lblStatus[1]->text(),
             QString("接続確認")); // monitoring goes on
    // Once the trouble is gone and comes back, it is told again.
    QFile::remove("LOG");
    QDir().mkdir("LOG");
    // One tick has to run while the folder is in order, since that is how the program notices the
    // trouble is over. Without it the next failure would count as the old one and stay untold.
    f.program->monitor().tick();
    QDir("LOG").removeRecursively();
    WorkDir::write("LOG", "again");
    f.program->monitor().tick();
    UiFixture::settle();
    QCOMPARE(f.boxes.shown.size(), 2);
}

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included below for the
// program to link.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
