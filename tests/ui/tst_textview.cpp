/*
 * Exercises the running program from its text view: ticks, look-ups, logging, dialogs, troubles
 * and the ways to end. The tests write a configuration, call start(), then call tick() themselves
 * or advance the fixture's clock, so nothing waits for real intervals. Results are read from the
 * view's labels, the counters of the replaced prober and resolver, and the files. Counts are
 * mostly compared with a value taken just before the step, because start() has already run a pass.
 * Files checked for being saved are often deleted first, so that finding them again proves the
 * write.
 */
#include "EventDrain.h"
#include "UiFixture.h"
#include "ui/frmAbout.h"
#include "ui/frmCUI.h"
#include "ui/frmGUI.h"
#include "ui/frmInitialize.h"
#include "ui/frmSetting.h"
#include "ui/frmTimerSet.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <cerrno>

using namespace quorvel;

namespace
{

// Records the order in which windows receive their close event.
class CloseRecorder : public QObject
{
public:
    // Holds object names in order of arrival, so a watched window needs its objectName set to be
    // told apart.
    QStringList order;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Close)
            order << o->objectName();
        // False lets the event travel on to the window; true would swallow it and the window would
        // never close.
        return false;
    }
};

} // namespace

class TestTextView : public QObject
{
    Q_OBJECT
private slots:
    void layoutAndMenus();
    void tick_data();
    void tick();
    void logSwitch();
    void intervalLabel_data();
    void intervalLabel();
    void closeSequence();
    void environmentDialogFromView();
    void environmentDialogShowsValuesInForce();
    void ticksGoOnDuringMessageBox();
    void troublesToldOnce_data();
    void troublesToldOnce();
    void closeStillCompletesWhenSaveFails();
    void geometryRoundTrip();
    void lookupNeverHoldsTheWindows_data();
    void lookupNeverHoldsTheWindows();
    void terminateRequest_data();
    void terminateRequest();
};

void TestTextView::layoutAndMenus()
{
    UiFixture f;
    f.writeConfig();
    f.program->start();
    frmCUI &v = f.program->window<frmCUI>();
    QCOMPARE(v.windowTitle(), QString("Quorvel"));
    QVERIFY(v.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(v.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(v.findChild<QGroupBox *>("fraMain")->geometry(), QRect(8, 0, 313, 161));
    QCOMPARE(v.findChild<QLabel *>("lblIPAddress_5")->geometry(), QRect(120, 136, 117, 17));
    QCOMPARE(v.findChild<QLabel *>("lblStatus_0")->alignment(), Qt::AlignCenter);
    QCOMPARE(v.findChild<QPushButton *>("cmdTimerSet")->geometry(), QRect(216, 200, 105, 25));
    QCOMPARE(v.findChild<QCheckBox *>("chkLog")->font().pointSizeF(), 9.75);
    QCOMPARE(v.mnuCUI->text(), QString("文字表示(&T)"));
    QVERIFY(v.mnuCUI->isChecked());
    QVERIFY(!v.mnuGUI->isChecked());
    QStringList top;
    for (QMenu *m : {v.mnuFile, v.mnuType, v.mnuSet, v.mnuHelp})
        top << m->title();
    QCOMPARE(top, (QStringList{"ファイル(&F)", "表示(&V)", "設定(&S)", "ヘルプ(&H)"}));
    // Choosing the checked item leaves it checked and runs nothing.
    const int batches = f.prober.batches;
    v.mnuCUI->trigger();
    // Triggering a checkable QAction normally flips its mark, so a second choice of the same view
    // could leave neither item checked. The mark has to survive.
    QVERIFY(v.mnuCUI->isChecked());
    QCOMPARE(f.prober.batches, batches);
    QVERIFY(v.isVisible());
}

void TestTextView::tick_data()
{
    // 0 means DHCP is in use and 1 means it is not, the same numbers as the buttons in the
    // environment dialog.
    QTest::addColumn<int>("dhcp");
    QTest::addColumn<QString>("answer"); // pc01's address from now on
    QTest::addColumn<bool>("resolved");
    QTest::addColumn<bool>("rewritten");
    QTest::newRow("DHCP in use, a new address: resolve, rewrite, pass")
        << 0 << "127.0.0.6" << true << true;
    QTest::newRow("DHCP in use, the same address: resolve, pass, the file left alone")
        << 0 << "127.0.0.2" << true << false;
    QTest::newRow("no DHCP: pass only") << 1 << "127.0.0.6" << false << false;
}

void TestTextView::tick()
{
    QFETCH(int, dhcp);
    QFETCH(QString, answer);
    QFETCH(bool, resolved);
    QFETCH(bool, rewritten);
    UiFixture f;
    f.writeConfig(
        settingsFile(5, 0, 2, 0, 0, dhcp),
        pointTableFile({"\"pc01\",\"DHCPにより割り当て\",1,2", "\"pc02\",\"127.0.0.3\",0,2",
                        "\"router\",\"127.0.0.4\",0,3", "\"printer\",\"127.0.0.5\",0,4"}));
    // Must be known before start(), because with DHCP in use the first pass already looks pc01 up.
    f.resolver.table.insert("pc01", {"127.0.0.2"});
    // The new address has to answer as well, so that row 2 reads as reachable after the move to
    // it.
    f.prober.answering << "127.0.0.6";
    f.program->start();
    // Taken after start(), which in the DHCP rows has already replaced the placeholder text with
    // 127.0.0.2. Only a change made by the tick itself counts as a rewrite.
    const QByteArray before = WorkDir::read("Environment.ini");
    f.resolver.table.insert("pc01", {answer});
    const int batches = f.prober.batches;
    const int calls = f.resolver.calls;
    f.program->monitor().tick();
    QCOMPARE(f.prober.batches, batches + 1);
    QCOMPARE(f.resolver.calls - calls, resolved ? 1 : 0);
    QCOMPARE(WorkDir::read("Environment.ini") != before, rewritten);
    QCOMPARE(WorkDir::read("Environment.ini").contains(answer.toUtf8()), rewritten || answer == "127.0.0.2");
    // Without DHCP the address of pc01 stays the stored placeholder text, which cannot answer, so
    // its row shows the warning.
    QCOMPARE(f.program->window<frmCUI>().lblStatus[2]->text(),
             resolved ? QString("接続確認") : QString("警告！"));
}

void TestTextView::logSwitch()
{
    UiFixture f;
    f.writeConfig();
    f.program->start();
    const QString log = "LOG/20040401.log";
    const qint64 first = QFileInfo(log).size();
    QVERIFY(first > 0);
    // Logging is on in the default file, so the first click turns it off. The three clicks of this
    // test go off, on, off.
    f.program->window<frmCUI>().chkLog->click(); // off
    QCOMPARE(f.program->state().intLogging, int16_t(0));
    f.program->monitor().tick();
    QCOMPARE(QFileInfo(log).size(), first);
    // The seventh item is the log switch. It still reads 1 here although the state is already 0.
    QVERIFY(WorkDir::read("Quorvel.ini").startsWith("5,0,2,0,0,1,1,")); // only at close
    f.program->window<frmCUI>().chkLog->click();                        // on again
    f.program->monitor().tick();
    QVERIFY(QFileInfo(log).size() > first);
    // Off once more, so that the value saved at close, 0, differs from the one the file started
    // with.
    f.program->window<frmCUI>().chkLog->click();
    f.program->window<frmCUI>().close();
    UiFixture::settle();
    QVERIFY(WorkDir::read("Quorvel.ini").startsWith("5,0,2,0,0,1,0,128\r\n"));
}

void TestTextView::intervalLabel_data()
{
    QTest::addColumn<int>("interval");
    QTest::newRow("2") << 2;
    QTest::newRow("60") << 60;
}

void TestTextView::intervalLabel()
{
    QFETCH(int, interval);
    UiFixture f;
    f.writeConfig(settingsFile(interval));
    f.program->start();
    QCOMPARE(f.program->window<frmCUI>().lblInterval->text(),
             QString("監視間隔：%1秒").arg(interval));
    // Label and timer come from the same stored number: 60 reads as 60 seconds and gives a period
    // of 60000.
    QCOMPARE(f.program->monitor().tickPeriod(), interval * 1000);
}

void TestTextView::closeSequence()
{
    UiFixture f;
    f.writeConfig();
    f.program->start();
    frmCUI &v = f.program->window<frmCUI>();
    CloseRecorder rec;
    // Opens a third window, so that closing has more to take down than the two views.
    v.cmdTimerSet->click();
    f.program->window<frmTimerSet>().installEventFilter(&rec);
    f.program->window<frmGUI>().installEventFilter(&rec);
    v.installEventFilter(&rec);
    // With both files gone, the contents compared at the end can only have been written by the
    // closing itself.
    QFile::remove("Quorvel.ini");
    QFile::remove("Environment.ini");
    v.mnuExit->trigger();
    UiFixture::settle();
    // The view the user leaves gets its close event first and the remaining windows follow, the
    // hidden graphic view included.
    QCOMPARE(rec.order, (QStringList{"frmCUI", "frmTimerSet", "frmGUI"}));
    QCOMPARE(f.program->windows().count(), 0);
    QVERIFY(f.program->run().finished());
    QCOMPARE(f.program->run().exitStatus(), 0);
    QCOMPARE(WorkDir::read("Environment.ini"), pointTableFile());
    QCOMPARE(WorkDir::read("Quorvel.ini"), settingsFile());
}

void TestTextView::environmentDialogFromView()
{
    UiFixture f;
    // Terminals 1, router 1, printer 0 and DHCP 1: the printer differs from its neighbours, so a
    // value read from the wrong place would tend to show.
    f.writeConfig(settingsFile(5, 0, 1, 1, 0, 1));
    f.program->start();
    frmCUI &v = f.program->window<frmCUI>();
    v.cmdSet->click();
    QVERIFY(!v.isVisible());
    frmInitialize &d = f.program->window<frmInitialize>();
    QVERIFY(d.isVisible());
    QVERIFY(d.optTerm[1]->isChecked());
    QVERIFY(d.optRTR[1]->isChecked());
    QVERIFY(d.optPRT[0]->isChecked());
    QVERIFY(d.optDHCP[1]->isChecked());
    // Timed passes go on in the hidden view.
    const int batches = f.prober.batches;
    f.program->monitor().tick();
    QCOMPARE(f.prober.batches, batches + 1);
}

// A dialog that stays loaded must refresh its buttons whenever it is shown. Without that, the
// abandoned choice optTerm[0] would still be checked at the end although the state is back at 2.
void TestTextView::environmentDialogShowsValuesInForce()
{
    UiFixture f;
    f.writeConfig(settingsFile(5, 0, 2, 0, 0, 1));
    f.program->start();
    f.program->window<frmCUI>().mnuSetting->trigger();
    frmInitialize &d = f.program->window<frmInitialize>();
    d.optTerm[0]->click();
    d.cmdSetting->click(); // hidden, still loaded
    QVERIFY(!d.isVisible());
    f.boxes.answers = {MsgAnswer::Ok};
    // Cancel here takes back what the option click had already put into the state: 2, then 0, then
    // 2 again. This differs from Cancel in the environment dialog, which keeps the changed choice.
    f.program->window<frmSetting>().cmdCancel->click(); // the stored choices come back
    UiFixture::settle();
    QCOMPARE(f.program->state().vntTermCount, 2);
    // The reference d is used again below, which is possible only because the dialog was hidden
    // and not unloaded.
    QVERIFY(f.program->windows().exists(WindowId::Initialize));
    f.program->window<frmCUI>().cmdSet->click();
    QVERIFY(d.isVisible());
    QVERIFY(d.optTerm[2]->isChecked());
}

void TestTextView::ticksGoOnDuringMessageBox()
{
    UiFixture f;
    f.writeConfig();
    f.program->start();
    f.program->window<frmCUI>().cmdSet->click();
    int batchesDuringBox = -1;
    // Runs while the box is up, in the middle of the click on Cancel, so the tick happens inside
    // that handler as a timer's would.
    f.boxes.onShow = [&] {
        const int before = f.prober.batches;
        f.program->monitor().tick();
        batchesDuringBox = f.prober.batches - before;
    };
    f.boxes.answers = {MsgAnswer::Cancel};
    f.program->window<frmInitialize>().cmdCancel->click();
    QCOMPARE(batchesDuringBox, 1);
    // The callback refers to a local variable and would tick again at a later box, so it is
    // removed before the last count.
    f.boxes.onShow = nullptr;
    const int before = f.prober.batches;
    f.program->monitor().tick();
    QCOMPARE(f.prober.batches, before + 1);
}

void TestTextView::troublesToldOnce_data()
{
    // kind selects the trouble set up in the test, and words is a piece of the message that names
    // its cause or the file concerned.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("loopback"); // what the loopback row reads meanwhile
    // A pass that could send nothing shows its points as not probed, never as down.
    QTest::newRow("ICMP not permitted") << "icmp"
                                        << "ping_group_range" << "未確認";
    QTest::newRow("ICMP socket cannot be opened") << "emfile"
                                                  << "開いているファイルが多すぎます" << "未確認";
    QTest::newRow("point table cannot be written") << "save"
                                                   << "Environment.ini" << "接続確認";
    QTest::newRow("day's log cannot be written") << "log"
                                                 << "20040401.log" << "接続確認";
}

void TestTextView::troublesToldOnce()
{
    QFETCH(QString, kind);
    QFETCH(QString, words);
    QFETCH(QString, loopback);
    UiFixture f;
    // DHCP is in use and pc01 already has the address the resolver gives, so the start changes
    // nothing in the table and should pass without a box.
    f.writeConfig(settingsFile(5, 0, 2, 0, 0, 0),
                  pointTableFile({"\"pc01\",\"127.0.0.2\",1,2", "\"pc02\",\"127.0.0.3\",0,2",
                                  "\"router\",\"127.0.0.4\",0,3", "\"printer\",\"127.0.0.5\",0,4"}));
    f.resolver.table.insert("pc01", {"127.0.0.2"});
    f.program->start();
    UiFixture::settle();
    // Shows that the start was free of trouble; the box counted later then belongs to the failure
    // set up below.
    QVERIFY(f.boxes.shown.isEmpty());
    if (kind == "icmp")
        f.prober.failure = {ProbeTrouble::Kind::NotPermitted, EPERM};
    if (kind == "emfile")
        f.prober.failure = {ProbeTrouble::Kind::SocketFailed, EMFILE};
    if (kind == "save") {
        QFile::remove("Environment.ini");
        QDir().mkdir("Environment.ini"); // a folder where the file belongs
        // An unchanged table is not written, so without a new address the folder standing in the
        // file's place would never be noticed.
        f.resolver.table.insert("pc01", {"127.0.0.6"}); // the table changes: it is written
    }
    if (kind == "log") {
        QDir("LOG").removeRecursively();
        WorkDir::write("LOG", "");
    }
    // Settling after each tick lets a queued box appear before the next pass, so a repeated
    // message could not hide behind the first.
    for (int k = 0; k < 4; ++k) {
        f.program->monitor().tick();
        UiFixture::settle();
    }
    QCOMPARE(f.boxes.shown.size(), 1);
    QVERIFY2(f.boxes.shown[0].text.contains(words), qPrintable(f.boxes.shown[0].text));
    QCOMPARE(f.boxes.shown[0].title, QString("Quorvel"));
    // Failing to write a file leaves the probe results in place, so the row still reads as
    // reachable. With no socket there is no result to show, only the text for not probed.
    QCOMPARE(f.program->window<frmCUI>().lblStatus[1]->text(), loopback);
}

// A folder in the place of Quorvel.ini makes its save fail. The failure is told once and must
// neither stop the closing nor keep the point table from being written.
void TestTextView::closeStillCompletesWhenSaveFails()
{
    UiFixture f;
    f.writeConfig();
    f.program->start();
    QFile::remove("Quorvel.ini");
    QDir().mkdir("Quorvel.ini");
    f.program->window<frmCUI>().close();
    UiFixture::settle();
    QVERIFY(f.program->run().finished());
    QCOMPARE(f.boxes.count("Quorvel.ini"), 1);
    QCOMPARE(WorkDir::read("Environment.ini"), pointTableFile());
}

void TestTextView::geometryRoundTrip()
{
    UiFixture f;
    // The second and third lines have to come back digit for digit, so neither showing the views
    // nor closing may shift a value. The test returns to the text view before closing, which keeps
    // the mode item at 0.
    const QByteArray settings = "5,0,2,0,0,1,1,128\r\n6000,4500,1500,900\r\n3570,3660,300,45\r\n";
    f.writeConfig(settings);
    f.program->start();
    f.program->window<frmCUI>().mnuGUI->trigger(); // both views shown once
    f.program->window<frmGUI>().mnuCUI->trigger();
    f.program->window<frmCUI>().close();
    UiFixture::settle();
    QCOMPARE(WorkDir::read("Quorvel.ini"), settings);
}

void TestTextView::lookupNeverHoldsTheWindows_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("the answers come, then the user closes") << "answer";
    QTest::newRow("the user closes during the look-up") << "close";
    QTest::newRow("an end from outside during the look-up") << "terminate";
}

void TestTextView::lookupNeverHoldsTheWindows()
{
    QFETCH(QString, end);
    // Look-ups run on worker threads here, so one can hang in the resolver while the windows go on
    // working. With the plain fixture a look-up is finished when tick() returns.
    UiFixture f(BlockingWork::WorkerThreads);
    f.writeDhcpConfig();
    WorkDir::write(
        "Environment.ini",
        pointTableFile({"\"pc01\",\"DHCPにより割り当て\",1,2", "\"b\",\"Not Monitoring\",0,2",
                        "\"r\",\"127.0.0.4\",0,3", "\"p\",\"Not Monitoring\",0,4"}));
    // Set before start(), so that the very first look-up is caught, and the spy below is connected
    // early enough to count the first pass.
    f.resolver.held = true; // a name server that does not answer
    QSignalSpy passes(&f.program->monitor(), &Monitor::passFinished);
    f.program->start();
    // The view opens at once with the stored addresses; the first pass waits for the names.
    frmCUI &v = f.program->window<frmCUI>();
    QVERIFY(v.isVisible());
    QCOMPARE(v.lblIPAddress[2]->text(), QString("DHCPにより割り当て"));
    // The worker reaches the resolver in its own time, so this has to poll. From here on one
    // look-up is known to be hanging.
    QTRY_COMPARE(f.resolver.waiting(), 1);
    // Until the first pass the status cells show no result; rows not in use say so.
    const QString before[6] = {"", "", "", "未使用", "", "未使用"};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(v.lblStatus[i]->text(), before[i]);
    // The first pass waits a second for the names at most, then goes with the addresses
    // in force.
    f.clock.advance(999);
    drainEvents();
    QCOMPARE(passes.size(), 0);
    QVERIFY(f.program->monitor().passWaiting());
    QCOMPARE(f.clock.untilNextTimer(), 1); // the wait for the names, and nothing before it
    f.clock.advance(1);
    QTRY_COMPARE(passes.size(), 1);
    QCOMPARE(v.lblStatus[4]->text(), QString("接続確認"));
    // pc01 still has the placeholder text as its address, so its row warns while the fixed address
    // in row 4 answers.
    QCOMPARE(v.lblStatus[2]->text(), QString("警告！"));
    // A tick during the look-up starts no second one; its pass waits its second for the
    // name, then watches the fixed addresses.
    f.program->monitor().tick();
    drainEvents();
    QCOMPARE(passes.size(), 1);
    QVERIFY(f.program->monitor().passWaiting());
    // The second pass gets a full second of its own and does not share what the first one used up.
    QCOMPARE(f.clock.untilNextTimer(), 1000);
    f.clock.advance(1000);
    QTRY_COMPARE(passes.size(), 2);
    QCOMPARE(v.lblStatus[4]->text(), QString("接続確認"));
    // The counter is read with load() because the worker threads change it. It stays at 1: the
    // tick joined the look-up already under way.
    QCOMPARE(f.resolver.calls.load(), 1);
    // The user's clicks are handled at once.
    v.cmdTimerSet->click();
    QVERIFY(f.program->window<frmTimerSet>().isVisible());
    f.program->window<frmTimerSet>().cmdCancel->click();
    UiFixture::settle();
    if (end == "answer") {
        // Lets the hanging look-up answer. The new address reaches the file without a further
        // pass, so the spy stays at 2 and the labels follow with the third.
        f.resolver.release();
        // Applied between passes, for the passes after.
        QTRY_VERIFY(WorkDir::read("Environment.ini").contains("\"pc01\",\"127.0.0.2\",1,2"));
        QCOMPARE(passes.size(), 2);
        // Released before the tick, so the look-up it starts finds the way open and its pass need
        // not wait for the clock.
        f.resolver.release(); // the next tick's look-up answers at once
        f.program->monitor().tick();
        QTRY_COMPARE(passes.size(), 3);
        QCOMPARE(v.lblIPAddress[2]->text(), QString("127.0.0.2"));
        QCOMPARE(v.lblStatus[2]->text(), QString("接続確認"));
        QVERIFY(WorkDir::read("Environment.ini").contains("\"pc01\",\"127.0.0.2\",1,2"));
    }
    // Removed so that its return shows the settings were saved, whichever way the program is
    // ended.
    QFile::remove("Quorvel.ini");
    if (end == "terminate")
        f.program->run().terminateRequested();
    else
        v.close();
    UiFixture::settle();
    // Ending never waits for the name server.
    QVERIFY(f.program->run().finished());
    QCOMPARE(f.program->run().exitStatus(), 0);
    QVERIFY(QFile::exists("Quorvel.ini"));
    // In the two rows without an answer the look-up is still hanging although the program has
    // finished, which is the proof that ending did not wait for it.
    QCOMPARE(f.resolver.waiting(), end == "answer" ? 0 : 1);
    QVERIFY(f.boxes.shown.isEmpty());
}

// What is open decides whether an end from outside saves. The text view and the interval dialog
// leave a complete configuration in force; with the environment or point settings dialog open,
// choices may be half made and nothing is written.
void TestTextView::terminateRequest_data()
{
    QTest::addColumn<QString>("open");
    QTest::addColumn<bool>("written");
    QTest::newRow("text view") << "" << true;
    QTest::newRow("interval dialog") << "timer" << true;
    QTest::newRow("environment dialog") << "initialize" << false;
    QTest::newRow("point settings dialog") << "setting" << false;
}

void TestTextView::terminateRequest()
{
    QFETCH(QString, open);
    QFETCH(bool, written);
    UiFixture f;
    f.writeConfig();
    f.program->start();
    if (open == "timer")
        f.program->window<frmCUI>().cmdTimerSet->click();
    if (open == "initialize" || open == "setting")
        f.program->window<frmCUI>().cmdSet->click();
    // The point settings dialog is reached through the environment dialog, so this case needs the
    // click before it as well.
    if (open == "setting")
        f.program->window<frmInitialize>().cmdSetting->click();
    QFile::remove("Quorvel.ini");
    f.program->run().terminateRequested();
    UiFixture::settle();
    QVERIFY(f.program->run().finished());
    QCOMPARE(f.program->run().exitStatus(), 0);
    QCOMPARE(QFile::exists("Quorvel.ini"), written);
    // An end from outside asks nothing: a question would hold up the ending with nobody there to
    // answer it.
    QVERIFY(f.boxes.shown.isEmpty());
}

QTEST_MAIN(TestTextView)
#include "tst_textview.moc"
