/*
 * Drives the program's real windows with synthesized keys, clicks and activation, and checks which
 * button was clicked, which window opened or closed and where the focus lies. The tests that send
 * keys to a program window build a fresh UiFixture for each data row, open that window, wait until
 * it is active and then send the key, because focus and shortcuts follow the active window.
 * Results are read from recorded clicked() signals, the window registry or the bytes of the
 * settings files. The message box test needs no fixture: a timer answers its modal box from inside
 * the box's own event loop.
 */
#include "UiFixture.h"
#include "ui/Alerts.h"
#include "ui/MessageBoxes.h"
#include "ui/QtTexts.h"
#include "ui/TrayIcon.h"
#include "ui/frmAbout.h"
#include "ui/frmCUI.h"
#include "ui/frmGUI.h"
#include "ui/frmHistory.h"
#include "ui/frmInitialize.h"
#include "ui/frmMetricsSet.h"
#include "ui/frmNotifySet.h"
#include "ui/frmSetting.h"
#include "ui/frmTimerSet.h"

#include <QAction>
#include <QApplication>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QCheckBox>
#include <QPushButton>
#include <QStyleOption>
#include <QWindow>

using namespace quorvel;

// The dialogs as a keyboard user and the window manager meet them: Enter and Esc, and the
// dialog of a view coming back with it.
class TestViewDialogs : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in this order. A slot ending in _data is not a test: it fills
    // the table for the test of the same name, which then runs once per row.
    void keys_data();
    void keys();
    void dialogBelongsToItsView_data();
    void dialogBelongsToItsView();
    void qtOwnTextsInJapanese();
    void enterPressesAFocusedButton_data();
    void enterPressesAFocusedButton();
    void menusByKeys_data();
    void menusByKeys();
    void escClosesHistory();
    void dialogsOpenOnAField_data();
    void dialogsOpenOnAField();
    void altLetterPressesAButton_data();
    void altLetterPressesAButton();
    void enterAnswersTheDefault_data();
    void enterAnswersTheDefault();
};

namespace
{

// Opens the dialog the way a user does and returns it.
QWidget *open(UiFixture &f, const QString &dialog)
{
    // This dialog appears when the program starts without a configuration, so the case has to come
    // before writeConfig().
    if (dialog == "frmInitialize") {
        f.program->start(); // no configuration: the start-up dialog
        return &f.program->window<frmInitialize>();
    }
    // The other dialogs are reached from frmCUI, so the configuration has to be on disk before
    // start() runs.
    f.writeConfig();
    f.program->start();
    frmCUI &v = f.program->window<frmCUI>();
    if (dialog == "frmTimerSet") {
        v.mnuTimerSet->trigger();
        return &f.program->window<frmTimerSet>();
    }
    if (dialog == "frmNotifySet") {
        v.mnuNotifySet->trigger();
        return f.program->windows().find<frmNotifySet>();
    }
    if (dialog == "frmMetricsSet") {
        v.mnuMetricsSet->trigger();
        auto *d = f.program->windows().find<frmMetricsSet>();
        d->chkServe->click(); // the address field is off until metrics are served
        return d;
    }
    if (dialog == "frmAbout") {
        v.mnuAbout->trigger();
        return &f.program->window<frmAbout>();
    }
    // frmSetting is two steps away: the view's menu opens frmInitialize, whose cmdSetting button
    // opens it. A dialog name that matches no case above ends here too.
    v.mnuSetting->trigger();
    f.program->window<frmInitialize>().cmdSetting->click();
    return &f.program->window<frmSetting>();
}

} // namespace

// Thirty rows: six key cases for each of five dialogs.
void TestViewDialogs::keys_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("focus"); // the control with the focus
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("pressed"); // the button the key presses; empty: none
    // "field" is the control that stands for a field in the rows below, "ok" the button Enter has
    // to press from there. In frmInitialize that button is cmdSetting, not cmdUpdate.
    const struct {
        const char *dialog, *field, *ok;
    } dialogs[] = {{"frmTimerSet", "txtSet", "cmdUpdate"},
                   {"frmNotifySet", "spnDownAfter", "cmdUpdate"},
                   {"frmMetricsSet", "txtListen", "cmdUpdate"},
                   {"frmSetting", "txtPoint_2", "cmdUpdate"},
                   {"frmInitialize", "optDHCP_0", "cmdSetting"}};
    for (const auto &d : dialogs) {
        auto row = [&](const char *what, const char *focus, int key, const char *pressed) {
            QTest::addRow("%s: %s", d.dialog, what)
                << QString(d.dialog) << QString(focus) << key << QString(pressed);
        };
        // Return and the keypad's Enter are separate key codes in Qt, so each has its own row.
        row("Enter in a field", d.field, Qt::Key_Return, d.ok);
        row("keypad Enter in a field", d.field, Qt::Key_Enter, d.ok);
        // The focus wins over the default: with cmdCancel focused, Enter has to press cmdCancel
        // and leave the default button alone.
        row("Enter on the cancel button", "cmdCancel", Qt::Key_Return, "cmdCancel");
        row("Enter on the default button", d.ok, Qt::Key_Return, d.ok);
        row("Esc in a field", d.field, Qt::Key_Escape, "cmdCancel");
        // Esc ignores the focus: it presses cmdCancel even while the default button has it.
        row("Esc on the default button", d.ok, Qt::Key_Escape, "cmdCancel");
    }
}

void TestViewDialogs::keys()
{
    QFETCH(QString, dialog);
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(QString, pressed);
    UiFixture f;
    QWidget *d = open(f, dialog);
    QVERIFY(d && d->isVisible());
    // open() returns frmSetting for a name it does not know, so this comparison catches a mistyped
    // row.
    QCOMPARE(d->objectName(), dialog);
    // QApplication::focusWidget() reports the focus of the active window, so the dialog has to be
    // active before the result of setFocus() can be checked.
    d->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(d));
    auto *target = control<QWidget>(*d, focus);
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);
    // Every button's clicks, by name (the dialog may be gone afterwards).
    QStringList clicked;
    // Watching every button, not just the expected one, shows a double press: an Enter that
    // clicked the focused cmdCancel and then also reached the dialog's default would leave two
    // names in the list, and the comparison would fail.
    for (QPushButton *b : d->findChildren<QPushButton *>())
        connect(b, &QPushButton::clicked, this, [&clicked, name = b->objectName()] { clicked << name; });
    QTest::keyClick(target, Qt::Key(key));
    UiFixture::settle();
    QCOMPARE(clicked, pressed.isEmpty() ? QStringList() : QStringList{pressed});
}

// Three rows for each of four dialogs, twelve in all. The graphic view is tried with the tray
// click alone.
void TestViewDialogs::dialogBelongsToItsView_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("graphic"); // opened from the graphic view
    QTest::addColumn<bool>("byTray");  // brought back by a tray click, else by the view
    for (const char *d : {"frmTimerSet", "frmAbout", "frmNotifySet", "frmMetricsSet"}) {
        QTest::addRow("%s, tray click", d) << QString(d) << false << true;
        QTest::addRow("%s, view activated", d) << QString(d) << false << false;
        QTest::addRow("%s from the graphic view, tray click", d) << QString(d) << true << true;
    }
}

// Transient for the view that opened it, and back from minimised when the user comes back
// to the program: the views' commands are off while it is open, so it is the only way on.
void TestViewDialogs::dialogBelongsToItsView()
{
    QFETCH(QString, dialog);
    QFETCH(bool, graphic);
    QFETCH(bool, byTray);
    UiFixture f;
    // The settings file has to select the view that is fetched below: 1 goes with frmGUI, 0 with
    // frmCUI. The isVisible() check confirms that the program showed that one.
    f.writeConfig(settingsFile(5, graphic ? 1 : 0));
    f.program->start();
    // The two views are different types; the cast gives the conditional a common one, to which
    // frmCUI converts as a derived class.
    MonitorView &view = graphic ? static_cast<MonitorView &>(f.program->window<frmGUI>())
                                : f.program->window<frmCUI>();
    QVERIFY(view.isVisible());
    // This chain and the one for the WindowId below have to map the dialog names alike. In both, a
    // name that matches nothing ends at the notification dialog.
    QAction *item = dialog == "frmTimerSet"   ? view.mnuTimerSet
                    : dialog == "frmAbout"    ? view.mnuAbout
                    : dialog == "frmMetricsSet" ? view.mnuMetricsSet
                                              : view.mnuNotifySet;
    item->trigger();
    QWidget *d = f.program->windows().window(dialog == "frmTimerSet"     ? WindowId::TimerSet
                                             : dialog == "frmAbout"      ? WindowId::About
                                             : dialog == "frmMetricsSet" ? WindowId::MetricsSet
                                                                         : WindowId::NotifySet);
    QVERIFY(d && d->isVisible());
    // A widget has no window handle until its native window exists, so the handle is checked
    // before transientParent() is called through it.
    QVERIFY(d->windowHandle());
    QCOMPARE(d->windowHandle()->transientParent(), view.windowHandle());

    // Minimised first, so that the return is a change the test can observe.
    d->showMinimized();
    QVERIFY(d->isMinimized());
    if (byTray) {
        // tray() is null while the trayIcon option is off, so these rows rely on the written
        // configuration leaving it on.
        f.program->alerts().tray()->activate();
    } else {
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
    }
    // The window system restores and activates in its own time, so both states are polled until
    // they hold or the time runs out.
    QTRY_VERIFY(!d->isMinimized() && d->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), d);
    QVERIFY(view.isVisible());
}

// The context menu of every text field, in the dialogs too.
void TestViewDialogs::qtOwnTextsInJapanese()
{
    // Without the translation file Qt's own texts cannot turn Japanese whatever the program does,
    // so the test is skipped, not failed.
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ja.qm"))
        QSKIP("Qt's Japanese translation is not installed (qt6-translations-l10n)");
    // This has to come before the menu is built, because Qt looks up the item texts at that
    // moment.
    QVERIFY(useJapaneseQtTexts(*qApp));
    UiFixture f;
    auto *field = control<QLineEdit>(*open(f, "frmTimerSet"), "txtSet");
    // The caller owns a standard context menu. Declared after the fixture, the pointer is
    // destroyed first, so the menu goes while its field still exists.
    std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    QStringList items;
    // Separators are left out so that first() and last() below are real commands.
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            items << a->text();
    // The size is tested first, which keeps first() and last() from being called on an empty list.
    // startsWith() leaves room for the mnemonic letter and the shortcut that follow the words.
    QVERIFY2(items.size() >= 5 && items.first().startsWith("元に戻す") &&
                 items.last().startsWith("すべてを選択"),
             qPrintable(items.join(" | ")));
}

namespace
{

// The view shown at the start of a configured run, active, as the user sees it.
MonitorView &activeView(UiFixture &f, bool graphic)
{
    f.writeConfig(settingsFile(5, graphic ? 1 : 0));
    f.program->start();
    MonitorView &v = graphic ? static_cast<MonitorView &>(f.program->window<frmGUI>())
                             : static_cast<MonitorView &>(f.program->window<frmCUI>());
    // This only asks for activation, which may come later. Callers that send a key to the view
    // wait for it with qWaitForWindowActive().
    v.activateWindow();
    return v;
}

} // namespace

void TestViewDialogs::enterPressesAFocusedButton_data()
{
    // Keys and window ids travel as plain ints, which need no metatype of their own, and are cast
    // back in the test.
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("opens"); // WindowId
    QTest::newRow("Enter on ネット環境設定") << "cmdSet" << int(Qt::Key_Return)
                                          << int(WindowId::Initialize);
    QTest::newRow("keypad Enter on 監視間隔設定")
        << "cmdTimerSet" << int(Qt::Key_Enter) << int(WindowId::TimerSet);
    // Qt itself presses a focused button on Space; this row shows that the handling of Enter
    // leaves that alone.
    QTest::newRow("Space as before") << "cmdTimerSet" << int(Qt::Key_Space)
                                     << int(WindowId::TimerSet);
}

// In the views too, not only in dialogs.
void TestViewDialogs::enterPressesAFocusedButton()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(int, opens);
    UiFixture f;
    MonitorView &v = activeView(f, false);
    QVERIFY(QTest::qWaitForWindowActive(&v));
    // The view is no dialog with a default button, so in the Enter rows the press has to come from
    // the filter that pressFocusedButtonsOnEnter() installs on the application.
    auto *b = control<QPushButton>(v, button);
    b->setFocus();
    QTest::keyClick(b, Qt::Key(key));
    UiFixture::settle();
    QWidget *d = f.program->windows().window(WindowId(opens));
    QVERIFY(d && d->isVisible());
}

void TestViewDialogs::menusByKeys_data()
{
    QTest::addColumn<bool>("graphic");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Alt+F, text view") << false << int(Qt::Key_F) << int(Qt::AltModifier);
    QTest::newRow("Alt+F, graphic view") << true << int(Qt::Key_F) << int(Qt::AltModifier);
    QTest::newRow("F10, text view") << false << int(Qt::Key_F10) << int(Qt::NoModifier);
    QTest::newRow("F10, graphic view") << true << int(Qt::Key_F10) << int(Qt::NoModifier);
}

// The menu bar answers the keys of every desktop: Alt with a menu's letter opens that menu,
// F10 goes to the first menu.
void TestViewDialogs::menusByKeys()
{
    QFETCH(bool, graphic);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    UiFixture f;
    MonitorView &v = activeView(f, graphic);
    QVERIFY(QTest::qWaitForWindowActive(&v));
    QTest::keyClick(&v, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    UiFixture::settle();
    // One comparison serves all four rows, because both keys lead to the same menu: F is its
    // letter, and it is the first in the bar.
    QCOMPARE(v.menuBar()->activeAction(), v.mnuFile->menuAction());
    // Alt+F has to drop the menu down as well, while F10 is held only to making it the active one.
    // The menu may appear a little later, hence the polling.
    if (key == Qt::Key_F)
        QTRY_VERIFY(v.mnuFile->isVisible());
    // The menu's own items answer their letters: X is 終了's.
    QCOMPARE(v.mnuExit->text(), QString("終了(&X)"));
}

void TestViewDialogs::escClosesHistory()
{
    UiFixture f;
    MonitorView &v = activeView(f, false);
    v.mnuHistory->trigger();
    frmHistory &h = f.program->window<frmHistory>();
    QVERIFY(h.isVisible());
    h.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&h));
    // The key goes to the control that has the focus, as a typed key would, or to the window
    // itself if no control has it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &h, Qt::Key_Escape);
    UiFixture::settle();
    // Removed from the registry or merely hidden, both count as closed. exists() is asked first so
    // that the pointer from window() is not followed for a window that is gone.
    QVERIFY(!f.program->windows().exists(WindowId::History) ||
            !f.program->windows().window(WindowId::History)->isVisible());
    QVERIFY(v.isVisible());
}

void TestViewDialogs::dialogsOpenOnAField_data()
{
    // These are the controls the dialogs choose themselves, so they differ from the fields in
    // keys_data(). frmMetricsSet, for example, opens on chkServe, because its address field is off
    // until that is clicked.
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("focus");
    QTest::newRow("監視時間設定: the interval, selected") << "frmTimerSet" << "txtSet";
    QTest::newRow("通知設定") << "frmNotifySet" << "chkNotify";
    QTest::newRow("メトリクス設定") << "frmMetricsSet" << "chkServe";
}

// A dialog opens with the focus on its first field: a Space typed at once changes that
// field, never saves what nobody looked at.
void TestViewDialogs::dialogsOpenOnAField()
{
    QFETCH(QString, dialog);
    QFETCH(QString, focus);
    UiFixture f;
    f.writeConfig();
    f.program->start();
    frmCUI &v = f.program->window<frmCUI>();
    QAction *item = dialog == "frmTimerSet"    ? v.mnuTimerSet
                    : dialog == "frmNotifySet" ? v.mnuNotifySet
                                               : v.mnuMetricsSet;
    item->trigger();
    QWidget *d = f.program->windows().window(dialog == "frmTimerSet"    ? WindowId::TimerSet
                                             : dialog == "frmNotifySet" ? WindowId::NotifySet
                                                                        : WindowId::MetricsSet);
    QVERIFY(d && d->isVisible());
    d->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(d));
    QCOMPARE(QApplication::focusWidget(), control<QWidget>(*d, focus));
    // Its focus ring shows before any Tab: the style is told the focus came by keys.
    QStyleOption drawn;
    // initFrom() collects the state that a style would be given for drawing. The keyboard flag
    // comes from the window's WA_KeyboardFocusChange attribute, which EnterOnButtons sets when the
    // window is shown.
    drawn.initFrom(QApplication::focusWidget());
    QVERIFY(drawn.state & QStyle::State_HasFocus);
    QVERIFY(drawn.state & QStyle::State_KeyboardFocusChange);
    // In a line edit such as txtSet the whole text has to be selected, so that the first character
    // typed replaces the old value.
    if (auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
        QCOMPARE(field->selectedText(), field->text());
    // Read after the dialog is open and just before the key, so that anything written during the
    // start does not count as a change.
    const QByteArray options = WorkDir::read("Options.ini");
    const QByteArray settings = WorkDir::read("Quorvel.ini");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    UiFixture::settle();
    // Had the Space landed on a button it would have pressed it. An open dialog and two unchanged
    // files show that nothing was saved or cancelled.
    QVERIFY(d->isVisible());
    QCOMPARE(WorkDir::read("Options.ini"), options);
    QCOMPARE(WorkDir::read("Quorvel.ini"), settings);
}

void TestViewDialogs::altLetterPressesAButton_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("pressed");
    QTest::newRow("監視時間設定: Alt+C is Cancel") << "frmTimerSet" << int(Qt::Key_C) << "cmdCancel";
    QTest::newRow("監視時間設定: Alt+U is 更新") << "frmTimerSet" << int(Qt::Key_U) << "cmdUpdate";
    QTest::newRow("通知設定: Alt+C") << "frmNotifySet" << int(Qt::Key_C) << "cmdCancel";
    QTest::newRow("メトリクス設定: Alt+C") << "frmMetricsSet" << int(Qt::Key_C) << "cmdCancel";
    // The letter belongs to the dialog, not to the button's name: Alt+S presses cmdUpdate here and
    // cmdSetting in frmInitialize.
    QTest::newRow("監視ポイント設定: Alt+S is 設定") << "frmSetting" << int(Qt::Key_S) << "cmdUpdate";
    QTest::newRow("ネットワーク環境設定: Alt+S is 環境設定")
        << "frmInitialize" << int(Qt::Key_S) << "cmdSetting";
}

// Every dialog button has its letter, in the form 「キャンセル(C)」.
void TestViewDialogs::altLetterPressesAButton()
{
    QFETCH(QString, dialog);
    QFETCH(int, key);
    QFETCH(QString, pressed);
    UiFixture f;
    QWidget *d = open(f, dialog);
    QVERIFY(d && d->isVisible());
    d->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(d));
    QStringList clicked;
    for (QPushButton *b : d->findChildren<QPushButton *>()) {
        // The ampersand in the text is what makes Qt register the Alt shortcut. It is required of
        // every button in the dialog, including those no row presses; a failure prints the
        // button's name.
        QVERIFY2(b->text().contains(u'&'), qPrintable(b->objectName()));
        connect(b, &QPushButton::clicked, this,
                [&clicked, name = b->objectName()] { clicked << name; });
    }
    // Through the window, as the window system delivers keys: the shortcut map sees them.
    QTest::keyClick(d->windowHandle(), Qt::Key(key), Qt::AltModifier);
    // A button pressed by its letter shows itself pressed for a moment first.
    QTRY_COMPARE(clicked, QStringList{pressed});
}

void TestViewDialogs::enterAnswersTheDefault_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("answer");
    // OkCancel and OkCancelSafe differ in what Enter gives: Ok for the first, Cancel for the
    // second.
    QTest::newRow("OK or キャンセル: OK") << int(MsgButtons::OkCancel) << int(MsgAnswer::Ok);
    QTest::newRow("a listen beyond loopback: キャンセル")
        << int(MsgButtons::OkCancelSafe) << int(MsgAnswer::Cancel);
    QTest::newRow("はい or いいえ: いいえ") << int(MsgButtons::YesNo) << int(MsgAnswer::No);
}

// Enter at once in a real box gives its default answer.
void TestViewDialogs::enterAnswersTheDefault()
{
    QFETCH(int, buttons);
    QFETCH(int, answer);
    QtMessageBoxes boxes;
    bool pressed = false;
    QTimer press;
    // show() does not return until the box is answered, so the key has to come from a timer that
    // fires while it waits. Each tick looks for a visible message box and does nothing until there
    // is one.
    connect(&press, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            box && !pressed && box->isVisible()) {
            // Set before the key is sent, so that a tick arriving during or after keyClick() does
            // not send a second Enter.
            pressed = true;
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
        }
    });
    press.start(20);
    const MsgAnswer got = boxes.show(nullptr, QStringLiteral("question"), QStringLiteral("Quorvel"),
                                     MsgButtons(buttons), MsgIcon::Question);
    // Without this check, a show() that returned the right answer without putting up a box would
    // pass.
    QVERIFY(pressed);
    QCOMPARE(int(got), answer);
}

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included here, after the class.
QTEST_MAIN(TestViewDialogs)
#include "tst_viewdialogs.moc"
