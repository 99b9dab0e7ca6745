/*
 * Drives the whole program against a fake prober and a fake notifier and checks what the user is
 * told about lost and regained points: notifications, the tray icon and its menu, and the
 * notification settings dialog. A test builds a fixture, which writes the settings to disk and
 * starts the program, then changes which addresses answer and runs passes by hand. Each pass
 * updates the outage counts, which decide when a notification goes out, and the tray level. With
 * inline work a pass is complete when tick() returns; with worker threads a test must wait for
 * passFinished before it looks.
 */
#include "FakeNotifier.h"
#include "FileOverride.h"
#include "UiFixture.h"
#include "ViewCommands.h"
#include "config/OptionsFile.h"
#include "core/Vocabulary.h"
#include "ui/Alerts.h"
#include "ui/TrayIcon.h"
#include "ui/frmAbout.h"
#include "ui/frmCUI.h"
#include "ui/frmGUI.h"
#include "ui/frmInitialize.h"
#include "ui/frmNotifySet.h"
#include "ui/frmSetting.h"
#include "ui/frmTimerSet.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

#include <array>
#include <cerrno>

using namespace quorvel;

namespace
{

const QStringList kAll = {"127.0.0.9", "127.0.0.1", "127.0.0.2", "127.0.0.3",
                          "127.0.0.4", "127.0.0.5", "127.0.0.6"};
// Compared as a whole body. When several points go down in the same pass their lines are joined by
// a newline in one notification, so it can also be the first part of a longer text.
const QString kRouterDown = "router（127.0.0.4）に接続できません";

// A configured program, every point answering, notifications recorded.
struct AlertsFixture : UiFixture {
    FakeNotifier notifier;
    // viewMode 0 starts in the text view, 1 in the graphic view. Everything the first pass depends
    // on (files, answering addresses, notifier) has to be in place before start(), because start()
    // already runs a pass.
    explicit AlertsFixture(int viewMode = 0, const QByteArray &options = QByteArray(),
                           BlockingWork work = BlockingWork::Inline)
        : UiFixture(work)
    {
        writeConfig(settingsFile(5, viewMode));
        // Tests for null, not for empty: the default argument means that no options file exists,
        // while an empty but non-null array would write an empty file.
        if (!options.isNull())
            WorkDir::write(kOptionsFileName, options);
        prober.answering = kAll;
        program->alerts().setNotifier(&notifier);
        program->start();
    }
    // Takes effect with the next pass; passes already finished keep their result. An address that
    // is not in the list is ignored.
    void silence(const QString &address) { prober.answering.removeAll(address); }
    // One tick is one pass, so n is also the number of echoes a silent point loses. The callers
    // rely on inline work: they look at the result without waiting.
    void ticks(int n)
    {
        for (int k = 0; k < n; ++k)
            program->monitor().tick();
    }
    // Needs the tray icon to be switched on. With TrayIcon=0 the pointer is null, and a test must
    // ask alerts().tray() itself instead.
    TrayIcon &tray() { return *program->alerts().tray(); }
};

// Enabled states of 文字表示, 画像表示 and 終了 in the tray's menu.
QList<bool> trayItems(AlertsFixture &f)
{
    // Stands for the user opening the menu, which is not popped up here. The enabled states are
    // read straight after it, so whatever is connected directly to the signal has already run.
    emit f.tray().menu()->aboutToShow();
    return {f.tray().mnuTrayCUI->isEnabled(), f.tray().mnuTrayGUI->isEnabled(),
            f.tray().mnuTrayExit->isEnabled()};
}

// viewMode must name the view that is showing. The reference holds until the dialog is closed and
// the event loop has run; after that the window is gone, and a reopened dialog needs a new
// reference.
frmNotifySet &openDialog(AlertsFixture &f, int viewMode)
{
    // The two views are different classes, so the conditional needs one side cast to the common
    // base; the other then converts by itself.
    MonitorView &view = viewMode ? static_cast<MonitorView &>(f.program->window<frmGUI>())
                                 : f.program->window<frmCUI>();
    view.mnuNotifySet->trigger();
    return *f.program->windows().find<frmNotifySet>();
}

} // namespace

// Every test builds its own fixture, so outage counts, fake answers and recorded notifications do
// not carry over. A slot ending in _data supplies rows, and its partner runs once for each.
class TestAlerts : public QObject
{
    Q_OBJECT
private slots:
    void passesNotifyDownAndBack();
    void optionsFileInForce_data();
    void optionsFileInForce();
    void savedRowsStartAfresh();
    void passOutDuringSaveCountsNothing();
    void noIcmpSocketNoAlarm();
    void dialogFromBothViews_data();
    void dialogFromBothViews();
    void dialogSavesOnlyItsFile();
    void dialogSaveFailsKeepsInput();
    void closeSequenceClosesDialog();
    void trayFollowsPasses();
    void trayMenuSwitchesViews();
    void trayItemsFollowViewCommands();
    void trayExit_data();
    void trayExit();
    void trayClickShowsWhereTheUserIs();
};

// Runs with the default N = 2, so an outage is told at the second lost echo in a row, once, and
// its end at the first answer.
void TestAlerts::passesNotifyDownAndBack()
{
    AlertsFixture f;
    f.ticks(2);
    QVERIFY(f.notifier.shown.isEmpty());
    f.silence("127.0.0.4");
    f.ticks(1);
    QVERIFY(f.notifier.shown.isEmpty()); // one lost echo is no alarm
    // Lost echoes two to four: the second raises the alarm, the third and fourth must not repeat
    // it.
    f.ticks(3);
    QCOMPARE(f.notifier.bodies(), QStringList{kRouterDown});
    QVERIFY(f.notifier.shown[0].critical);
    f.prober.answering = kAll;
    f.ticks(2);
    QCOMPARE(f.notifier.shown.size(), 2);
    QVERIFY(!f.notifier.shown[1].critical);
    // Compares just the beginning, since the length of the outage that follows depends on the
    // clock.
    QVERIFY2(f.notifier.shown[1].body.startsWith("router（127.0.0.4）に再接続しました（途切れていた時間 "),
             qPrintable(f.notifier.shown[1].body));
    // A view switch runs a pass like any other.
    f.silence("127.0.0.2");
    // Two switches are two passes, so pc01 loses two echoes and reaches N = 2 without a tick.
    f.program->window<frmCUI>().mnuGUI->trigger();
    f.program->window<frmGUI>().mnuCUI->trigger();
    QCOMPARE(f.notifier.shown.size(), 3);
    QCOMPARE(f.notifier.shown[2].body, QString("pc01（127.0.0.2）に接続できません"));
}

void TestAlerts::optionsFileInForce_data()
{
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<int>("afterOne");
    QTest::addColumn<int>("afterThree");
    QTest::addColumn<QString>("box");
    // The counts are the notifications after one and after three lost echoes. With N = 2 that is
    // 0, then 1, as the third echo adds nothing.
    QTest::newRow("no file: N = 2") << QByteArray() << 0 << 1 << QString();
    QTest::newRow("N = 1") << QByteArray("[Notifications]\r\nDownAfter=1\r\n") << 1 << 1
                           << QString();
    QTest::newRow("N = 3") << QByteArray("[Notifications]\r\nDownAfter=3\r\n") << 0 << 1
                           << QString();
    QTest::newRow("notifications off")
        << QByteArray("[Notifications]\r\nEnabled=0\r\n") << 0 << 0 << QString();
    QTest::newRow("malformed: defaults and a word")
        << QByteArray("[Notifications]\r\nEnabled=0\r\nDownAfter=zwei\r\n") << 0 << 1
        << QString("Options.ini」の3行目が正しくありません");
}

void TestAlerts::optionsFileInForce()
{
    QFETCH(QByteArray, options);
    QFETCH(int, afterOne);
    QFETCH(int, afterThree);
    QFETCH(QString, box);
    // An empty array is turned into a null one, so that the row without a file really starts
    // without one.
    AlertsFixture f(0, options.isEmpty() ? QByteArray() : options);
    UiFixture::settle();
    f.silence("127.0.0.4");
    f.ticks(1);
    QCOMPARE(int(f.notifier.shown.size()), afterOne);
    f.ticks(2);
    QCOMPARE(int(f.notifier.shown.size()), afterThree);
    if (box.isEmpty()) {
        QVERIFY2(f.boxes.shown.isEmpty(), qPrintable(f.boxes.texts().join('\n')));
    } else {
        QCOMPARE(f.boxes.shown.size(), 1);
        QVERIFY2(f.boxes.shown[0].text.contains(box), qPrintable(f.boxes.shown[0].text));
        // The user's file is left for the user to mend.
        QCOMPARE(WorkDir::read(kOptionsFileName), options);
    }
}

// Saving the point settings resets the outage count of a row whose address changed and keeps that
// of an unchanged row. Both points are told as down first, so the two cases can be compared in the
// same save.
void TestAlerts::savedRowsStartAfresh()
{
    AlertsFixture f;
    f.silence("127.0.0.4");
    f.silence("127.0.0.5");
    f.ticks(2);
    QCOMPARE(f.notifier.bodies(),
             QStringList{kRouterDown + "\nprinter（127.0.0.5）に接続できません"});
    // The router gets a new address (silent too); the printer's row stays as it was.
    f.program->window<frmCUI>().cmdSet->click();
    f.program->window<frmInitialize>().cmdSetting->click();
    frmSetting &s = f.program->window<frmSetting>();
    // Index 4 is the router's row, here and in a pass report's points.
    s.txtIPAddress[4]->setText("127.0.0.7");
    // The printer answers again in the pass that the save runs. It can be told as reconnected only
    // if its row still remembers being down.
    f.prober.answering.append("127.0.0.5");
    s.cmdUpdate->click(); // closing runs a pass
    UiFixture::settle();
    // One more than before, for the printer. The router's new row has lost one echo so far, which
    // is below N = 2.
    QCOMPARE(f.notifier.shown.size(), 2);
    QCOMPARE(f.notifier.shown[1].body, QString("printer（127.0.0.5）に再接続しました（途切れていた時間 0秒）"));
    // The new row is told like a point that is down at start.
    f.ticks(1);
    // The new row's second lost echo. Had the old row's state been kept, the router would count as
    // already told and this notification would be absent.
    QCOMPARE(f.notifier.shown.size(), 3);
    QCOMPARE(f.notifier.shown[2].body, QString("router（127.0.0.7）に接続できません"));
}

void TestAlerts::passOutDuringSaveCountsNothing()
{
    // N = 1, probes on the worker thread: the router is down from the first pass.
    AlertsFixture f(0, "[Notifications]\r\nDownAfter=1\r\n", BlockingWork::WorkerThreads);
    // Attached after start(), yet it still sees the first pass: a worker's result arrives through
    // the event loop, which first runs again in the QTRY_COMPARE below.
    QSignalSpy passes(&f.program->monitor(), &Monitor::passFinished);
    QTRY_COMPARE(passes.size(), 1); // the first pass, every point answering
    f.silence("127.0.0.4");
    f.prober.answering.append("127.0.0.7");
    f.program->monitor().tick();
    QTRY_COMPARE(passes.size(), 2);
    QCOMPARE(f.notifier.bodies(), QStringList{kRouterDown});
    // A pass goes out to the old address and stays out while the user saves a new one.
    f.prober.held = true;
    f.program->monitor().tick();
    // Waits until the probe is really held. Saving earlier could let the pass go out with the new
    // address, and the test would no longer cover an overlap.
    QTRY_COMPARE(f.prober.waiting(), 1);
    f.program->window<frmCUI>().cmdSet->click();
    f.program->window<frmInitialize>().cmdSetting->click();
    frmSetting &s = f.program->window<frmSetting>();
    s.txtIPAddress[4]->setText("127.0.0.7");
    s.cmdUpdate->click();
    // Cleared before the release, or the pass that follows the save would be held as well and the
    // fourth result would not arrive.
    f.prober.held = false;
    f.prober.release();
    // The old address's silence is not the new row's; the new row answers and was never
    // down, so nothing is told.
    QTRY_COMPARE(passes.size(), 4);
    // The third report belongs to the held pass and still carries the old address; the fourth is
    // the first to probe the new one.
    QCOMPARE(passes[2][0].value<PassReport>().points[4].address, QString("127.0.0.4"));
    QCOMPARE(passes[3][0].value<PassReport>().points[4].address, QString("127.0.0.7"));
    // N is 1, so a single silence charged to the new row would have added a second notification
    // here, and a remembered outage would have added a reconnection.
    QCOMPARE(f.notifier.bodies(), QStringList{kRouterDown});
    QCOMPARE(f.tray().level(), PassLevel::Normal);
}

void TestAlerts::noIcmpSocketNoAlarm()
{
    AlertsFixture f;
    // No point answers for four passes, twice what N = 2 needs. Silence alone would raise an
    // alarm; the failure set next is what must hold it back.
    f.prober.answering.clear();
    f.prober.failure = {ProbeTrouble::Kind::NotPermitted, EPERM};
    f.ticks(4);
    UiFixture::settle();
    QVERIFY(f.notifier.shown.isEmpty());
    QCOMPARE(f.boxes.shown.size(), 1); // the trouble itself, told once
    // The tray says that nothing could be checked, not that the points are down.
    QCOMPARE(f.tray().level(), PassLevel::NotProbed);
    const QString tip = f.tray().toolTip();
    QVERIFY2(tip.startsWith(QStringLiteral("Quorvel：監視できません")), qPrintable(tip));
    QVERIFY2(tip.contains(QStringLiteral("：未確認")), qPrintable(tip));
    QVERIFY2(!tip.contains(QStringLiteral("警告")), qPrintable(tip));
    QVERIFY2(f.boxes.shown[0].text.contains(QStringLiteral("「未確認」")),
             qPrintable(f.boxes.shown[0].text));
}

void TestAlerts::dialogFromBothViews_data()
{
    QTest::addColumn<int>("viewMode");
    QTest::newRow("text view") << 0;
    QTest::newRow("graphic view") << 1;
}

// The dialog is modeless, so monitoring continues behind it, but the views' commands and the
// tray's items are off until it closes. With no options file it shows the defaults: on, 2, tray
// on.
void TestAlerts::dialogFromBothViews()
{
    QFETCH(int, viewMode);
    AlertsFixture f(viewMode);
    QVERIFY(viewCommandsEnabled(*f.program, true));
    frmNotifySet &d = openDialog(f, viewMode);
    QVERIFY(d.isVisible());
    QCOMPARE(d.windowTitle(), QString("通知設定"));
    QVERIFY(!d.isModal());
    QVERIFY(d.chkNotify->isChecked());
    QCOMPARE(d.spnDownAfter->value(), 2);
    QCOMPARE(d.spnDownAfter->minimum(), 1);
    QCOMPARE(d.spnDownAfter->maximum(), 10);
    QVERIFY(d.chkTray->isChecked());
    QVERIFY(viewCommandsEnabled(*f.program, false));
    QCOMPARE(trayItems(f), (QList<bool>{false, false, false}));
    // Passes go on while it is open.
    const int batches = f.prober.batches;
    f.ticks(1);
    QCOMPARE(f.prober.batches, batches + 1);
    d.cmdCancel->click();
    UiFixture::settle();
    QVERIFY(!f.program->windows().exists(WindowId::NotifySet));
    QVERIFY(viewCommandsEnabled(*f.program, true));
    QCOMPARE(trayItems(f), (QList<bool>{true, true, true}));
    // There was no file at the start, so its absence shows that cancelling wrote nothing, not even
    // the defaults.
    QVERIFY(!QFile::exists(kOptionsFileName));
}

void TestAlerts::dialogSavesOnlyItsFile()
{
    AlertsFixture f;
    // Both files are read before the dialog opens, so the comparison after the save is byte for
    // byte.
    const QByteArray table = WorkDir::read("Environment.ini");
    const QByteArray settings = WorkDir::read("Quorvel.ini");
    frmNotifySet &d = openDialog(f, 0);
    d.chkNotify->click();
    QVERIFY(!d.spnDownAfter->isEnabled()); // N means nothing without notifications
    // The second click switches notifications back on, which is why the saved file has Enabled=1.
    d.chkNotify->click();
    QVERIFY(d.spnDownAfter->isEnabled());
    d.spnDownAfter->setValue(4);
    d.chkTray->click();
    d.cmdUpdate->click();
    UiFixture::settle();
    QVERIFY(!f.program->windows().exists(WindowId::NotifySet));
    QCOMPARE(WorkDir::read(kOptionsFileName),
             QByteArray("[Notifications]\r\nEnabled=1\r\nDownAfter=4\r\nTrayIcon=0\r\n"));
    QCOMPARE(WorkDir::read("Environment.ini"), table);
    QCOMPARE(WorkDir::read("Quorvel.ini"), settings);
    // Asks for the pointer itself, because the fixture's tray() would dereference null here.
    QVERIFY(!f.program->alerts().tray());
    // N = 4 is in force at once.
    f.silence("127.0.0.4");
    // Three lost echoes stay below N = 4; the tick after the check is the fourth and raises the
    // alarm.
    f.ticks(3);
    QVERIFY(f.notifier.shown.isEmpty());
    f.ticks(1);
    QCOMPARE(f.notifier.shown.size(), 1);
    // Reopened, it shows what is in force; the tray comes back when asked for.
    frmNotifySet &again = openDialog(f, 0);
    QCOMPARE(again.spnDownAfter->value(), 4);
    QVERIFY(!again.chkTray->isChecked());
    again.chkTray->click();
    again.cmdUpdate->click();
    QVERIFY(f.program->alerts().tray());
    // The icon is created after the pass that found the router silent and no pass has run since,
    // so the level must come from a kept result.
    QCOMPARE(f.tray().level(), PassLevel::Warning); // the last pass, not a blank
}

void TestAlerts::dialogSaveFailsKeepsInput()
{
    AlertsFixture f;
    frmNotifySet &d = openDialog(f, 0);
    d.spnDownAfter->setValue(7);
    // The directory is read-only just for the click. The inner block ends the life of off right
    // after the save, and the directory is writable again before anything else happens.
    f.dir.setReadOnly(true);
    {
        FileOverrideOff off;
        d.cmdUpdate->click();
    }
    f.dir.setReadOnly(false);
    QCOMPARE(f.boxes.shown.size(), 1);
    QVERIFY2(f.boxes.shown[0].text.contains("Options.ini」に書き込めません"),
             qPrintable(f.boxes.shown[0].text));
    QVERIFY(f.program->windows().exists(WindowId::NotifySet));
    QCOMPARE(d.spnDownAfter->value(), 7);
    // A failed save leaves the options in force untouched: the dialog still holds 7, the program
    // goes on with 2.
    QCOMPARE(f.program->options().current().downAfter, 2);
    d.cmdCancel->click();
    UiFixture::settle();
    QVERIFY(!f.program->windows().exists(WindowId::NotifySet));
}

void TestAlerts::closeSequenceClosesDialog()
{
    AlertsFixture f;
    openDialog(f, 0);
    // Written after the start, so that a changed content proves the closing view saved the
    // settings although the dialog was open. The dialog's own file must not appear.
    WorkDir::write("Quorvel.ini", "marker");
    f.program->window<frmCUI>().close();
    UiFixture::settle();
    QVERIFY(f.program->run().finished());
    QCOMPARE(f.program->windows().count(), 0);
    QVERIFY(WorkDir::read("Quorvel.ini") != "marker");
    QVERIFY(!QFile::exists(kOptionsFileName));
}

void TestAlerts::trayFollowsPasses()
{
    // Uses the plain fixture, because the point table and the resolver's entry for pc01 must be
    // set before start(). The fourth row is not in use and does not appear in the tooltip.
    UiFixture f;
    f.writeConfig(
        settingsFile(5, 0, 2, 0, 1, 0),
        pointTableFile({"\"pc01\",\"127.0.0.2\",1,2", "\"pc02\",\"127.0.0.3\",0,2",
                        "\"router\",\"127.0.0.4\",0,3", "\"未使用\",\"Not Monitoring\",0,4"}));
    // pc01 is looked up by name, so removing this entry later makes it unresolved, while pc02 goes
    // by its address and can be made silent through the prober.
    f.resolver.table.insert("pc01", {"127.0.0.2"});
    f.prober.answering = kAll;
    f.program->start();
    TrayIcon &tray = *f.program->alerts().tray();
    QCOMPARE(tray.level(), PassLevel::Normal);
    // Each answered point with its echo's round trip (the fake's 400 µs).
    QCOMPARE(tray.toolTip(), QString("Quorvel：正常\n"
                                     "インターネット（127.0.0.9）：接続確認 0.4 ms\n"
                                     "ループバック（127.0.0.1）：接続確認 0.4 ms\n"
                                     "pc01（127.0.0.2）：接続確認 0.4 ms\n"
                                     "pc02（127.0.0.3）：接続確認 0.4 ms\n"
                                     "router（127.0.0.4）：接続確認 0.4 ms"));
    // Equal cache keys mean the tray holds the very icon that levelIcon() hands out, not merely
    // one that looks alike.
    QCOMPARE(tray.icon().cacheKey(), TrayIcon::levelIcon(PassLevel::Normal).cacheKey());
    // The text view has no summary of its own; the tray works it out all the same.
    f.resolver.table.remove("pc01");
    f.program->monitor().tick();
    QCOMPARE(tray.level(), PassLevel::Unresolved);
    QVERIFY(tray.toolTip().startsWith("Quorvel：未接続端末アリ\n"));
    QVERIFY(tray.toolTip().contains("pc01（名前を解決できません）：未接続"));
    QCOMPARE(tray.icon().cacheKey(), TrayIcon::levelIcon(PassLevel::Unresolved).cacheKey());
    // pc01 is still unresolved at this point, so the level checked next also shows that a warning
    // outranks an unresolved point.
    f.prober.answering.removeAll("127.0.0.3");
    f.program->monitor().tick();
    QCOMPARE(tray.level(), PassLevel::Warning);
    QVERIFY(tray.toolTip().startsWith("Quorvel：警告！\n"));
    QVERIFY(tray.toolTip().contains("pc02（127.0.0.3）：警告！"));
    QCOMPARE(tray.icon().cacheKey(), TrayIcon::levelIcon(PassLevel::Warning).cacheKey());
    // The three icons differ from each other.
    const QImage i0 = TrayIcon::levelIcon(PassLevel::Normal).pixmap(32).toImage();
    const QImage i1 = TrayIcon::levelIcon(PassLevel::Unresolved).pixmap(32).toImage();
    const QImage i2 = TrayIcon::levelIcon(PassLevel::Warning).pixmap(32).toImage();
    QVERIFY(i0 != i1 && i1 != i2 && i0 != i2);
    // Warning is red and 未接続端末アリ grey, not only different: the visible pixels' mean
    // colour.
    auto mean = [](const QImage &image) {
        // Pixels that are half transparent or less are skipped, so the background and soft edges
        // do not shift the mean. An icon without visible pixels gives 0/0, and the comparisons
        // below fail on NaN.
        double r = 0, g = 0, b = 0, n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor c = image.pixelColor(x, y); c.alpha() > 128) {
                    r += c.red(), g += c.green(), b += c.blue(), ++n;
                }
        return std::array<double, 3>{r / n, g / n, b / n};
    };
    const auto red = mean(i2), grey = mean(i1);
    QVERIFY2(red[0] > 2 * red[1] && red[0] > 2 * red[2], "the warning icon is red");
    // Grey means that the three channels are nearly equal, here less than 4 of 255 apart, whatever
    // the brightness.
    QVERIFY(qAbs(grey[0] - grey[1]) < 4 && qAbs(grey[1] - grey[2]) < 4);
    // In the graphic view the same level as its summary.
    f.program->window<frmCUI>().mnuGUI->trigger();
    QCOMPARE(tray.level(), PassLevel::Warning);
    QVERIFY(f.program->window<frmGUI>().lblStatus->text().endsWith("警告！"));
}

void TestAlerts::trayMenuSwitchesViews()
{
    AlertsFixture f;
    TrayIcon &tray = f.tray();
    QCOMPARE(trayItems(f), (QList<bool>{true, true, true}));
    QVERIFY(tray.mnuTrayCUI->isChecked() && !tray.mnuTrayGUI->isChecked());
    // Each pass sends one batch to the prober, so the difference in batches counts the passes run
    // since here.
    const int batches = f.prober.batches;
    tray.mnuTrayGUI->trigger();
    QCOMPARE(int(f.program->state().intViewMode), 1);
    QVERIFY(f.program->window<frmGUI>().isVisible());
    QVERIFY(!f.program->window<frmCUI>().isVisible());
    QCOMPARE(f.prober.batches, batches + 1); // the switch's own pass
    QVERIFY(!tray.mnuTrayCUI->isChecked() && tray.mnuTrayGUI->isChecked());
    // The item of the view already shown shows it again, without a pass.
    f.program->window<frmGUI>().showMinimized();
    tray.mnuTrayGUI->trigger();
    QVERIFY(!f.program->window<frmGUI>().isMinimized());
    QCOMPARE(f.prober.batches, batches + 1);
    tray.mnuTrayCUI->trigger();
    QCOMPARE(int(f.program->state().intViewMode), 0);
    QVERIFY(f.program->window<frmCUI>().isVisible());
    QVERIFY(!f.program->window<frmGUI>().isVisible());
}

void TestAlerts::trayItemsFollowViewCommands()
{
    AlertsFixture f;
    // Interval dialog: everything off, like the views' own commands.
    f.program->window<frmCUI>().cmdTimerSet->click();
    QCOMPARE(trayItems(f), (QList<bool>{false, false, false}));
    f.program->window<frmTimerSet>().cmdCancel->click();
    UiFixture::settle();
    QCOMPARE(trayItems(f), (QList<bool>{true, true, true}));
    // Version dialog: the same.
    f.program->window<frmCUI>().mnuAbout->trigger();
    QCOMPARE(trayItems(f), (QList<bool>{false, false, false}));
    // Triggering a disabled action does nothing in Qt, so the program must not begin to end while
    // the version dialog is open.
    f.tray().mnuTrayExit->trigger();
    QVERIFY(!f.program->host().ending());
    f.program->window<frmAbout>().cmdOK->click();
    UiFixture::settle();
    QCOMPARE(trayItems(f), (QList<bool>{true, true, true}));
    // Network environment dialog: no view to switch to, but the program may be ended.
    f.program->window<frmCUI>().cmdSet->click();
    QCOMPARE(trayItems(f), (QList<bool>{false, false, true}));
    // This item is disabled too: the view mode stays 0 and no view appears behind the dialog.
    f.tray().mnuTrayGUI->trigger();
    QCOMPARE(int(f.program->state().intViewMode), 0);
    QVERIFY(!f.program->window<frmCUI>().isVisible());
    // Point settings dialog: off.
    f.program->window<frmInitialize>().cmdSetting->click();
    QCOMPARE(trayItems(f), (QList<bool>{false, false, false}));
    f.program->window<frmSetting>().cmdUpdate->click();
    UiFixture::settle();
    QCOMPARE(trayItems(f), (QList<bool>{true, true, true}));
}

void TestAlerts::trayExit_data()
{
    QTest::addColumn<bool>("inNetworkDialog");
    QTest::newRow("from a view: the close sequence") << false;
    QTest::newRow("from the network dialog: nothing written") << true;
}

void TestAlerts::trayExit()
{
    QFETCH(bool, inNetworkDialog);
    AlertsFixture f(1);
    if (inNetworkDialog)
        f.program->window<frmGUI>().mnuSetting->trigger();
    // The markers are written after the start, so they survive only if ending the program writes
    // nothing. From a view both files are replaced; from the network environment dialog both stay.
    WorkDir::write("Environment.ini", "marker");
    WorkDir::write("Quorvel.ini", "marker");
    f.tray().mnuTrayExit->trigger();
    UiFixture::settle();
    QVERIFY(f.program->run().finished());
    // Compares two truth values: the marker must be there exactly when the exit came from the
    // dialog, so one line serves both rows.
    QCOMPARE(WorkDir::read("Environment.ini") == "marker", inNetworkDialog);
    QCOMPARE(WorkDir::read("Quorvel.ini") == "marker", inNetworkDialog);
}

void TestAlerts::trayClickShowsWhereTheUserIs()
{
    AlertsFixture f(1);
    f.program->window<frmGUI>().showMinimized();
    // Stands for a click on the icon, which brings forward the window the user was last working
    // in, restored if it was minimized.
    f.tray().activate();
    QVERIFY(f.program->window<frmGUI>().isVisible() && !f.program->window<frmGUI>().isMinimized());
    QVERIFY(!f.program->window<frmCUI>().isVisible());
    // With a network dialog open it is that dialog, and the views stay hidden.
    f.program->window<frmGUI>().mnuSetting->trigger();
    f.program->window<frmInitialize>().cmdSetting->click();
    f.program->window<frmSetting>().showMinimized();
    f.tray().activate();
    QVERIFY(!f.program->window<frmSetting>().isMinimized());
    QVERIFY(!f.program->window<frmGUI>().isVisible() && !f.program->window<frmCUI>().isVisible());
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestAlerts)
#include "tst_alerts.moc"
