/*
 * Operates the interval, version and help commands through menus, buttons and key presses, then
 * checks windows, labels, program state and recorded message boxes. Tests built on a UiFixture
 * write the configuration before start(), so the values they expect come from that file. A closed
 * dialog goes away in two steps, so checks that a window no longer exists come after
 * UiFixture::settle(). The two fixture-based help tests share one page file beside the test
 * executable, and each puts it in the state it needs first. The last test bypasses the program and
 * calls openInBrowser() with a temporary script standing in for xdg-open.
 */
#include "UiFixture.h"
#include "ViewCommands.h"
#include "ui/Help.h"
#include "ui/frmAbout.h"
#include "ui/frmCUI.h"
#include "ui/frmGUI.h"
#include "ui/frmTimerSet.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

using namespace quorvel;

namespace
{

// Compared as the whole text of the box in intervalEntry(), so any change of wording in the
// program must be made here too.
const QString kRange = "2～60秒の値を入力してください。";

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT
private slots:
    void intervalEntry_data();
    void intervalEntry();
    void intervalCancelAndCloseBoxApplyPeriod_data();
    void intervalCancelAndCloseBoxApplyPeriod();
    void storedIntervalOfOne();
    void intervalDialogDisablesViewCommands();
    void programClosedWithIntervalDialogOpen();
    void versionDialog();
    void versionCloseBoxActsAsOk();
    void versionSeparatorEtched();
    void helpFromBothViews();
    void helpMissing();
    void helpThroughXdgOpen_data();
    void helpThroughXdgOpen();
};

void TestDialogs::intervalEntry_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stored"); // 0: refused
    QTest::newRow("2") << "2" << 2;
    QTest::newRow("60") << "60" << 60;
    QTest::newRow("1") << "1" << 0;
    QTest::newRow("61") << "61" << 0;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("letters") << "abc" << 0;
    // A blank inside the number is refused, while blanks around it, as in " 30 " below, are
    // accepted.
    QTest::newRow("blank between digits") << "3 0" << 0;
    // The two halves together pin down the rounding: rounding up would turn 2.5 into 3, and
    // cutting off would turn 3.5 into 3. Only half-to-even gives 2 and 4.
    QTest::newRow("2.5 to even") << "2.5" << 2;
    QTest::newRow("3.5 to even") << "3.5" << 4;
    QTest::newRow("blanks around") << " 30 " << 30;
    QTest::newRow("10") << "10" << 10;
}

// Each row starts from a stored interval of 5, which none of the rows enters, so a refused entry
// shows as an unchanged 5 and an accepted one as a real change.
void TestDialogs::intervalEntry()
{
    QFETCH(QString, text);
    QFETCH(int, stored);
    UiFixture f;
    f.writeConfig(settingsFile(5));
    f.program->start();
    f.program->window<frmCUI>().cmdTimerSet->click();
    frmTimerSet &d = f.program->window<frmTimerSet>();
    auto *entry = control<QLineEdit>(d, "txtSet");
    QCOMPARE(entry->text(), QString("5"));
    // The field opens with 5 in it. Without clearing it, typing "2" could give "52" or "25", and
    // the "empty" row, which types nothing, would submit 5.
    entry->selectAll();
    entry->del();
    QTest::keyClicks(entry, text);
    QTest::mouseClick(control<QPushButton>(d, "cmdUpdate"), Qt::LeftButton);
    UiFixture::settle();
    // 0 can stand for "refused" because it lies outside the accepted range of 2 to 60. A refusal
    // keeps the dialog open and the old interval in state.
    if (stored == 0) {
        QCOMPARE(f.boxes.shown.size(), 1);
        QCOMPARE(f.boxes.shown[0].text, kRange);
        QCOMPARE(f.boxes.shown[0].title, QString("Quorvel"));
        QCOMPARE(f.boxes.shown[0].icon, MsgIcon::Exclamation);
        QCOMPARE(f.program->state().intInterval, int16_t(5));
        QVERIFY(f.program->windows().exists(WindowId::TimerSet));
        return;
    }
    QVERIFY(f.boxes.shown.isEmpty());
    QVERIFY(!f.program->windows().exists(WindowId::TimerSet));
    QCOMPARE(int(f.program->state().intInterval), stored);
    // The timer counts in milliseconds: an entry of 60 must give a period of 60000.
    QCOMPARE(f.program->monitor().tickPeriod(), stored * 1000);
    QCOMPARE(f.program->window<frmCUI>().lblInterval->text(),
             QString("監視間隔：%1秒").arg(stored));
}

void TestDialogs::intervalCancelAndCloseBoxApplyPeriod_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Cancel") << false;
    QTest::newRow("close box") << true;
}

void TestDialogs::intervalCancelAndCloseBoxApplyPeriod()
{
    QFETCH(bool, closeBox);
    UiFixture f;
    f.writeConfig(settingsFile(5));
    f.program->start();
    f.program->window<frmCUI>().mnuTimerSet->trigger();
    frmTimerSet &d = f.program->window<frmTimerSet>();
    // Typed but never confirmed: neither way of leaving the dialog may let the 30 reach the state,
    // the timer or the label.
    d.txtSet->setText("30");
    // Stopping the ticks and emptying the label wipes what start() had set up. The 5000 ms and the
    // label text checked below must therefore come from closing the dialog.
    f.program->monitor().stopTicks();
    f.program->window<frmCUI>().lblInterval->clear();
    if (closeBox)
        d.close();
    else
        d.cmdCancel->click();
    UiFixture::settle();
    QCOMPARE(f.program->state().intInterval, int16_t(5));
    QCOMPARE(f.program->monitor().tickPeriod(), 5000);
    QCOMPARE(f.program->window<frmCUI>().lblInterval->text(), QString("監視間隔：5秒"));
    QVERIFY(viewCommandsEnabled(*f.program, true));
    // Created anew on the next opening.
    f.program->window<frmCUI>().cmdTimerSet->click();
    QCOMPARE(f.program->window<frmTimerSet>().txtSet->text(), QString("5"));
}

// A stored value below the range is loaded and displayed as it is. The check comes with the update
// button, which refuses the 1 even though the user changed nothing.
void TestDialogs::storedIntervalOfOne()
{
    UiFixture f;
    f.writeConfig(settingsFile(1));
    f.program->start();
    f.program->window<frmCUI>().cmdTimerSet->click();
    QCOMPARE(f.program->window<frmTimerSet>().txtSet->text(), QString("1"));
    f.program->window<frmTimerSet>().cmdUpdate->click();
    QCOMPARE(f.boxes.count(kRange), 1);
}

void TestDialogs::intervalDialogDisablesViewCommands()
{
    UiFixture f;
    f.writeConfig(settingsFile(5, 1));
    f.program->start();
    f.program->window<frmGUI>().mnuTimerSet->trigger();
    QVERIFY(viewCommandsEnabled(*f.program, false));
    // The log check box is not among the commands the dialog locks.
    QVERIFY(f.program->window<frmCUI>().chkLog->isEnabled());
    f.program->window<frmTimerSet>().cmdCancel->click();
    UiFixture::settle();
    QVERIFY(viewCommandsEnabled(*f.program, true));
}

void TestDialogs::programClosedWithIntervalDialogOpen()
{
    UiFixture f;
    f.writeConfig(settingsFile(5));
    f.program->start();
    // A QPointer turns null when its object is deleted, so the check after close() proves the view
    // still exists and its label and button may be read. That holds only until settle() runs.
    QPointer<frmCUI> cui = &f.program->window<frmCUI>();
    cui->cmdTimerSet->click();
    // Set behind the dialog's back, so that state (9) differs from the text the dialog opened with
    // (5). The label and the saved file must both follow the state.
    f.program->state().intInterval = 9;
    cui->close();
    QVERIFY(cui); // deleted only later
    QCOMPARE(cui->lblInterval->text(), QString("監視間隔：9秒")); // the interval put into force
    QVERIFY(cui->cmdSet->isEnabled());
    UiFixture::settle();
    QVERIFY(f.program->run().finished());
    QVERIFY(WorkDir::read("Quorvel.ini").startsWith("9,"));
}

void TestDialogs::versionDialog()
{
    UiFixture f;
    f.writeConfig();
    f.program->start();
    QVERIFY(!f.program->windows().exists(WindowId::GUI));
    f.program->window<frmCUI>().mnuAbout->trigger();
    QVERIFY(f.program->windows().exists(WindowId::GUI)); // created hidden to disable its menus
    QVERIFY(!f.program->window<frmGUI>().isVisible());
    frmAbout &a = f.program->window<frmAbout>();
    QVERIFY(a.isVisible());
    QCOMPARE(a.windowTitle(), QString("Quorvelのﾊﾞｰｼﾞｮﾝ情報"));
    QCOMPARE(a.lblVersion->text(), QString("Version： 1.0.0"));
    QCOMPARE(a.lblTitle->text(), QString("Quorvel"));
    QCOMPARE(a.lblDescription->text(),
             QString("ネットワークリソースの接続状況を監視・モニタリングするためのツールです。"));
    // Counts the Japanese full stops: the disclaimer has two sentences.
    QCOMPARE(a.lblDisclaimer->text().count("。"), 2);
    QCOMPARE(a.size(), QSize(257, 168));
    QVERIFY(a.parentWidget() == &f.program->window<frmCUI>()); // no task bar entry of its own
    QVERIFY(viewCommandsEnabled(*f.program, false));
    a.cmdOK->click();
    UiFixture::settle();
    QVERIFY(!f.program->windows().exists(WindowId::About));
    QVERIFY(viewCommandsEnabled(*f.program, true));
}

void TestDialogs::versionCloseBoxActsAsOk()
{
    UiFixture f;
    f.writeConfig(settingsFile(5, 1));
    f.program->start();
    f.program->window<frmGUI>().mnuAbout->trigger();
    f.program->window<frmAbout>().close();
    UiFixture::settle();
    QVERIFY(!f.program->windows().exists(WindowId::About));
    QVERIFY(viewCommandsEnabled(*f.program, true));
}

// The grey line at 1680 twips (112 px) with the white line below it, across 120 to 3720.
void TestDialogs::versionSeparatorEtched()
{
    UiFixture f;
    f.writeConfig();
    f.program->start();
    f.program->window<frmCUI>().mnuAbout->trigger();
    const QImage shot = f.program->window<frmAbout>().grab().toImage();
    const QColor grey(0x80, 0x80, 0x80), white(Qt::white);
    // At 15 twips to the pixel, 120 and 3720 twips are x = 8 and x = 248, the first and last
    // pixels of the line; 1680 twips is y = 112. Pixels 7 and 249, checked at the end, lie just
    // outside.
    for (int x : {8, 100, 248}) {
        QCOMPARE(shot.pixelColor(x, 112), grey);
        QCOMPARE(shot.pixelColor(x, 113), white);
        // Rows 111 and 114 must show neither colour, which keeps each of the two lines one pixel
        // thick.
        QVERIFY(shot.pixelColor(x, 111) != grey && shot.pixelColor(x, 111) != white);
        QVERIFY(shot.pixelColor(x, 114) != grey && shot.pixelColor(x, 114) != white);
    }
    QVERIFY(shot.pixelColor(7, 112) != grey);
    QVERIFY(shot.pixelColor(249, 112) != grey);
}

void TestDialogs::helpFromBothViews()
{
    // The page is looked for beside the running executable, so the test puts one there and removes
    // it at the end.
    const QString page = QCoreApplication::applicationDirPath() + "/" + kHelpFileName;
    WorkDir::write(page, "<html></html>");
    UiFixture f;
    f.writeConfig();
    f.program->start();
    f.program->window<frmCUI>().mnuHelpFile->trigger();
    f.program->window<frmCUI>().mnuGUI->trigger();
    f.program->window<frmGUI>().mnuHelpFile->trigger();
    QCOMPARE(f.opened, (QList<QUrl>{QUrl::fromLocalFile(page), QUrl::fromLocalFile(page)}));
    QVERIFY(f.boxes.shown.isEmpty());
    // From here the fixture's opener reports failure, so the same menu command that was silent
    // twice must now show a box.
    f.openResult = false; // the desktop could not open it
    f.program->window<frmGUI>().mnuHelpFile->trigger();
    QCOMPARE(f.boxes.count("開けません"), 1);
    QFile::remove(page);
}

void TestDialogs::helpMissing()
{
    // A run of helpFromBothViews() that failed midway returns before its own clean-up and leaves
    // the page behind, so it is removed here first.
    QFile::remove(QCoreApplication::applicationDirPath() + "/" + kHelpFileName);
    UiFixture f;
    f.writeConfig();
    f.program->start();
    f.program->window<frmCUI>().mnuHelpFile->trigger();
    QVERIFY(f.opened.isEmpty());
    QCOMPARE(f.boxes.shown.size(), 1);
    QVERIFY(f.boxes.shown[0].text.contains("見つかりません"));
    QVERIFY(f.boxes.shown[0].text.contains(QCoreApplication::applicationDirPath()));
}

void TestDialogs::helpThroughXdgOpen_data()
{
    QTest::addColumn<QByteArray>("script"); // the stand-in xdg-open; empty: none installed
    QTest::addColumn<bool>("opened");
    // $0 is the script's own path, so the argument it received lands in "xdg-open.seen" beside it,
    // where the test reads it back.
    QTest::newRow("browser opened the page") << QByteArray("echo \"$1\" >\"$0.seen\"\nexit 0\n")
                                             << true;
    QTest::newRow("no browser") << QByteArray("exit 3\n") << false;
    // /bin/sleep needs its full path because PATH holds nothing but the temporary folder during
    // the call; echo, exit and kill are built into the shell.
    QTest::newRow("browser in the foreground")
        << QByteArray("echo \"$1\" >\"$0.seen\"\n/bin/sleep 0.5\nexit 0\n") << true;
    QTest::newRow("xdg-open missing") << QByteArray() << false;
    // The shell kills itself, so the process ends by a signal and not with an exit code.
    QTest::newRow("killed") << QByteArray("kill -9 $$\n") << false;
}

// The real opener: the box comes whenever no browser opened the page, and the window thread
// never waits for the browser.
void TestDialogs::helpThroughXdgOpen()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, opened);
    QTemporaryDir bin;
    const QString opener = bin.path() + "/xdg-open";
    if (!script.isEmpty()) {
        QFile f(opener);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + script);
        f.close();
        QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner));
    }
    // PATH is swapped just around the call and put back before the first check that could return
    // early, so later tests never inherit the temporary folder. The script is found only if the
    // lookup happens within openInBrowser().
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()));
    std::optional<bool> told;
    // The blank and the Japanese letters show that the path arrives as one argument, undivided and
    // not percent-encoded.
    const QString page = "/tmp/ヘルプ page.html";
    openInBrowser(QUrl::fromLocalFile(page), [&](bool ok) { told = ok; });
    // Taken before the event loop runs again. With no script installed an immediate answer is
    // allowed, so that row is left out of the check below.
    const bool answeredAtOnce = told.has_value();
    qputenv("PATH", path);
    QTRY_VERIFY(told.has_value());
    QCOMPARE(*told, opened);
    if (!script.isEmpty())
        QVERIFY(!answeredAtOnce); // told by the process's end, never by waiting for it
    // echo ends its output with a newline, which trimmed() takes off before the comparison.
    if (opened) {
        QFile seen(opener + ".seen");
        QVERIFY(seen.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(seen.readAll()).trimmed(), page);
    }
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
