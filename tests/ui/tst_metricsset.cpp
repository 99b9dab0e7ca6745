// The メトリクス設定 dialog: [Metrics] Listen= of Options.ini, set from either view.
#include "FileOverride.h"
#include "UiFixture.h"
#include "ViewCommands.h"
#include "config/OptionsFile.h"
#include "metrics/ListenConsent.h"
#include "metrics/MetricsFeed.h"
#include "ui/Alerts.h"
#include "ui/TrayIcon.h"
#include "ui/frmCUI.h"
#include "ui/frmGUI.h"
#include "ui/frmMetricsSet.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>

using namespace quorvel;

namespace
{

// The saved file is compared byte for byte, so the CRLF line ends and the order of sections and
// keys matter here.
const QByteArray kNotifications = "[Notifications]\r\nEnabled=0\r\nDownAfter=3\r\nTrayIcon=1\r\n";
const QByteArray kLog = "[Log]\r\nKeepDays=30\r\n";
// [Metrics] stands between the two other sections, so a save that replaces or drops it has to
// leave text both before and after it untouched. Tests rebuild the expected file as kNotifications
// + new section + kLog.
const QByteArray kServing = kNotifications + "[Metrics]\r\nListen=127.0.0.1:9871\r\n" + kLog;

// A configured program whose metrics listener records what it is asked to serve.
struct MetricsFixture : UiFixture {
    // One entry for each call of the listener, in order. An empty string is an entry too: it is
    // the request to stop serving.
    QStringList served;
    QString bindError; // empty: every address binds
    // Null options mean that no Options.ini is written at all, which is not the same as an empty
    // file. The configuration has to be in place before start().
    explicit MetricsFixture(const QByteArray &options = QByteArray(), int viewMode = 0)
    {
        writeConfig(settingsFile(5, viewMode));
        if (!options.isNull())
            WorkDir::write(kOptionsFileName, options);
        program->start();
        // Set after start(), so served holds later requests alone. The lambda keeps this, so the
        // fixture must stay where it was built. It reads bindError at each call, which lets a test
        // switch between failing and succeeding from one save to the next.
        program->setMetricsListener([this](const QString &address, QString *error) {
            served << address;
            if (bindError.isEmpty())
                return true;
            *error = bindError;
            return false;
        });
    }
    MonitorView &view(int viewMode)
    {
        // The two windows are of different types; the cast gives both branches of the conditional
        // the common type MonitorView.
        return viewMode ? static_cast<MonitorView &>(program->window<frmGUI>()) : program->window<frmCUI>();
    }
    // Opens the dialog through the menu action, as a user would, then looks it up in the program's
    // window list. The reference is good for this opening alone: after a save or cancel the dialog
    // leaves the list, so call open() again.
    frmMetricsSet &open(int viewMode = 0)
    {
        view(viewMode).mnuMetricsSet->trigger();
        frmMetricsSet *d = program->windows().find<frmMetricsSet>();
        Q_ASSERT(d);
        return *d;
    }
    QList<bool> trayItems()
    {
        TrayIcon &t = *program->alerts().tray();
        // The menu is not really popped up here, so the signal is sent by hand to give the items
        // the state they would have on opening.
        emit t.menu()->aboutToShow();
        return {t.mnuTrayCUI->isEnabled(), t.mnuTrayGUI->isEnabled(), t.mnuTrayExit->isEnabled()};
    }
};

// Replaces the field's text the way a user does.
void typeInto(QLineEdit *field, const QString &text)
{
    // Needs an enabled field, because a disabled widget ignores key presses. Select all and Delete
    // come first so that an empty text works as well: with "" keyClicks() types nothing, and
    // without the Delete the old address would remain.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

} // namespace

// Qt Test runs initTestCase() first wherever it is declared, and the others in the order of
// declaration, once for each row of their _data slot. Each run builds its own MetricsFixture; what
// they share is m_config, so a consent given in one run is still stored during the next.
class TestMetricsSet : public QObject
{
    Q_OBJECT
private slots:
    void opensFromBothViews_data();
    void opensFromBothViews();
    void typedAddresses_data();
    void typedAddresses();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void bindFailureToldAsTrouble();
    void saveFailsKeepsInput();
    void saveKeepsOtherSettings();
    void realEndpointFollows();
    void initTestCase();
    void wideListenFromFileNeedsConsent_data();
    void wideListenFromFileNeedsConsent();
    void consentIsPerFolderAddressAndNetworks();
    void allowedNetworksSaved_data();
    void allowedNetworksSaved();

private:
    // Lives as long as the test object, since XDG_CONFIG_HOME points to it for the whole run; its
    // destructor removes the folder.
    QTemporaryDir m_config;
};

void TestMetricsSet::opensFromBothViews_data()
{
    QTest::addColumn<int>("viewMode");
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<bool>("serving");
    QTest::addColumn<QString>("address");
    QTest::newRow("text view, no file") << 0 << QByteArray() << false << "127.0.0.1:9871";
    QTest::newRow("graphic view, serving")
        << 1 << (kNotifications + "[Metrics]\r\nListen=0.0.0.0:9100\r\n") << true
        << "0.0.0.0:9100";
}

void TestMetricsSet::opensFromBothViews()
{
    QFETCH(int, viewMode);
    QFETCH(QByteArray, options);
    QFETCH(bool, serving);
    QFETCH(QString, address);
    MetricsFixture f(options, viewMode);
    MonitorView &view = f.view(viewMode);
    QCOMPARE(view.mnuMetricsSet->text(), QString("メトリクス設定(&M)"));
    // Next to 通知設定 in the 設定 menu.
    const QList<QAction *> items = view.mnuSet->actions();
    QCOMPARE(items.indexOf(view.mnuMetricsSet), items.indexOf(view.mnuNotifySet) + 1);
    frmMetricsSet &d = f.open(viewMode);
    QVERIFY(d.isVisible());
    QVERIFY(!d.isModal());
    QCOMPARE(d.windowTitle(), QString("メトリクス設定"));
    // The dialog belongs to the view it was opened from, checked here for the text view and the
    // graphic view.
    QCOMPARE(d.windowHandle()->transientParent(), view.windowHandle());
    QCOMPARE(d.chkServe->isChecked(), serving);
    QCOMPARE(d.txtListen->text(), address);
    QCOMPARE(d.txtListen->isEnabled(), serving);
    // The click flips the box, so the field must now be the opposite of how it opened: the serving
    // row goes from enabled to disabled, the other row the other way.
    QTest::mouseClick(d.chkServe, Qt::LeftButton);
    QCOMPARE(d.txtListen->isEnabled(), !serving);
    // The dialog is not modal, so Qt itself blocks nothing; the program has to disable the
    // commands of the views and the tray while it is open, and enable them again once it closes.
    QVERIFY(viewCommandsEnabled(*f.program, false));
    QCOMPARE(f.trayItems(), (QList<bool>{false, false, false}));
    QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
    UiFixture::settle();
    QVERIFY(!f.program->windows().exists(WindowId::MetricsSet));
    QVERIFY(viewCommandsEnabled(*f.program, true));
    QCOMPARE(f.trayItems(), (QList<bool>{true, true, true}));
}

void TestMetricsSet::typedAddresses_data()
{
    QTest::addColumn<bool>("serve");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<MsgAnswer>>("answers");
    QTest::addColumn<QString>("box");      // part of the one box shown; empty: none
    QTest::addColumn<QByteArray>("metrics"); // the saved [Metrics] section; null: nothing saved
    using A = QList<MsgAnswer>;
    // Null marks a refused input. The "off" rows use QByteArray("") instead, which is empty but
    // not null: the file is saved, and the [Metrics] section is gone from it.
    const QByteArray none;
    QTest::newRow("loopback") << true << "127.0.0.1:9100" << A{} << QString()
                              << QByteArray("[Metrics]\r\nListen=127.0.0.1:9100\r\n");
    QTest::newRow("other loopback, spaces trimmed")
        << true << " 127.1.2.3:9100 " << A{} << QString()
        << QByteArray("[Metrics]\r\nListen=127.1.2.3:9100\r\n");
    QTest::newRow("localhost") << true << "localhost:9200" << A{} << QString()
                               << QByteArray("[Metrics]\r\nListen=localhost:9200\r\n");
    // A port alone is saved as typed, with no address put in front, and raises no question.
    QTest::newRow("bare port") << true << "9300" << A{} << QString()
                               << QByteArray("[Metrics]\r\nListen=9300\r\n");
    QTest::newRow("off") << false << "127.0.0.1:9100" << A{} << QString() << QByteArray("");
    // With the box unticked the text is not checked, so leftover nonsense cannot keep the user
    // from turning the endpoint off.
    QTest::newRow("off, field malformed") << false << "nonsense" << A{} << QString()
                                          << QByteArray("");
    // 65536 is one above the highest port.
    QTest::newRow("port too big") << true << "127.0.0.1:65536" << A{} << "ポートは 0～65535"
                                  << none;
    QTest::newRow("no port") << true << "127.0.0.1:" << A{} << "ポートは 0～65535" << none;
    QTest::newRow("empty") << true << "" << A{} << "ポートは 0～65535" << none;
    QTest::newRow("host name") << true << "example.org:9871" << A{} << "IPv4 アドレスで" << none;
    // 256 is one above the highest value of an address part, so this gets the same message as a
    // host name.
    QTest::newRow("address part too big")
        << true << "127.0.0.256:9871" << A{} << "IPv4 アドレスで" << none;
    QTest::newRow("every address, confirmed")
        << true << "0.0.0.0:9871" << A{MsgAnswer::Ok} << "ネットワークの誰もが"
        << QByteArray("[Metrics]\r\nListen=0.0.0.0:9871\r\n");
    QTest::newRow("office address, confirmed")
        << true << "192.168.1.20:9871" << A{MsgAnswer::Ok} << "「192.168.1.20:9871」で待ち受けると"
        << QByteArray("[Metrics]\r\nListen=192.168.1.20:9871\r\n");
    // Declining counts like a refused input: the dialog stays open and the file is not written.
    QTest::newRow("office address, declined")
        << true << "192.168.1.20:9871" << A{MsgAnswer::Cancel} << "ネットワークの誰もが" << none;
}

// Typed, then Enter (the default button). The other sections of the file stay.
void TestMetricsSet::typedAddresses()
{
    QFETCH(bool, serve);
    QFETCH(QString, typed);
    QFETCH(QList<MsgAnswer>, answers);
    QFETCH(QString, box);
    QFETCH(QByteArray, metrics);
    MetricsFixture f(kServing);
    frmMetricsSet &d = f.open();
    // Type first, untick afterwards: unticking disables the field, and the keys would then be
    // lost.
    typeInto(d.txtListen, typed);
    if (!serve)
        QTest::mouseClick(d.chkServe, Qt::LeftButton);
    QCOMPARE(d.chkServe->isChecked(), serve);
    // Queued before Enter is pressed, because the question comes up while the key press is being
    // handled.
    f.boxes.answers = answers;
    // When off, the field is disabled and takes no keys, so Enter goes to the check box instead;
    // from either widget it must reach the default button.
    QTest::keyClick(serve ? static_cast<QWidget *>(d.txtListen) : d.chkServe, Qt::Key_Return);
    UiFixture::settle();
    QCOMPARE(f.boxes.shown.size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty())
        QVERIFY2(f.boxes.shown[0].text.contains(box), qPrintable(f.boxes.shown[0].text));
    if (metrics.isNull()) {
        // Still open with the input as typed; nothing saved, nothing restarted.
        QVERIFY(f.program->windows().exists(WindowId::MetricsSet));
        QCOMPARE(d.txtListen->text(), typed);
        QCOMPARE(WorkDir::read(kOptionsFileName), kServing);
        // The options in memory must match the file: a refused input changes neither.
        QCOMPARE(f.program->options().current().metricsListen, QString("127.0.0.1:9871"));
        QVERIFY(f.served.isEmpty());
        return;
    }
    QVERIFY(!f.program->windows().exists(WindowId::MetricsSet));
    QCOMPARE(WorkDir::read(kOptionsFileName), kNotifications + metrics + kLog);
    const QString inForce = serve ? typed.trimmed() : QString();
    QCOMPARE(f.program->options().current().metricsListen, inForce);
    QCOMPARE(f.program->options().current().keepDays, 30);
    // Exactly one call of the listener for one save. When off, the expected list holds one empty
    // string and is not an empty list: the listener has to be told to stop.
    QCOMPARE(f.served, QStringList{inForce});
}

void TestMetricsSet::cancelChangesNothing_data()
{
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<bool>("byEsc");
    // With no file at the start, cancelling must not create one either.
    QTest::newRow("no file, Esc") << QByteArray() << true;
    QTest::newRow("serving, キャンセル") << kServing << false;
}

void TestMetricsSet::cancelChangesNothing()
{
    QFETCH(QByteArray, options);
    QFETCH(bool, byEsc);
    MetricsFixture f(options);
    // A copy taken before the dialog opens, to compare the whole set of options afterwards.
    const Options before = f.program->options().current();
    frmMetricsSet &d = f.open();
    // The row without a file opens unticked with the field disabled, so the box is ticked before
    // typing.
    if (!d.chkServe->isChecked())
        QTest::mouseClick(d.chkServe, Qt::LeftButton);
    // Saving this address would ask for confirmation, so the check below that no box was shown
    // also proves that cancelling asks nothing.
    typeInto(d.txtListen, "0.0.0.0:9999");
    if (byEsc)
        QTest::keyClick(d.txtListen, Qt::Key_Escape);
    else
        QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
    UiFixture::settle();
    QVERIFY(!f.program->windows().exists(WindowId::MetricsSet));
    QVERIFY(f.boxes.shown.isEmpty());
    QCOMPARE(QFile::exists(kOptionsFileName), !options.isNull());
    if (!options.isNull())
        QCOMPARE(WorkDir::read(kOptionsFileName), options);
    QVERIFY(f.program->options().current() == before);
    QVERIFY(f.served.isEmpty());
    // Reopened, it shows what is in force, not what was typed.
    QCOMPARE(f.open().txtListen->text(), QString("127.0.0.1:9871"));
}

// Saved all the same; the address that cannot be bound is told once, as at start-up, and
// again after it has once been bound.
void TestMetricsSet::bindFailureToldAsTrouble()
{
    // Starts without a [Metrics] section, so the first save has to add one at the end of the file.
    MetricsFixture f(kNotifications);
    f.bindError = "ポート 9100 は使えません。";
    // QVERIFY returns from the function it stands in, here the lambda: a failure is recorded, but
    // the test goes on with its next line.
    auto save = [&f](const QString &address) {
        frmMetricsSet &d = f.open();
        // From the second save on the dialog opens ticked, since the address was saved although it
        // did not bind. A click without this check would turn serving off.
        if (!d.chkServe->isChecked())
            QTest::mouseClick(d.chkServe, Qt::LeftButton);
        typeInto(d.txtListen, address);
        QTest::mouseClick(d.cmdUpdate, Qt::LeftButton);
        UiFixture::settle();
        QVERIFY(!f.program->windows().exists(WindowId::MetricsSet));
    };
    save("127.0.0.1:9100");
    QCOMPARE(WorkDir::read(kOptionsFileName),
             kNotifications + "[Metrics]\r\nListen=127.0.0.1:9100\r\n");
    QCOMPARE(f.boxes.texts(),
             QStringList{"ポート 9100 は使えません。メトリクスなしで監視を続けます。"});
    save("127.0.0.1:9100"); // tried again, not told twice
    QCOMPARE(f.served, (QStringList{"127.0.0.1:9100", "127.0.0.1:9100"}));
    QCOMPARE(f.boxes.shown.size(), 1);
    // A successful bind between two failures makes the next failure news again: the count of boxes
    // goes from 1 to 2, although the message is the same as the first.
    f.bindError.clear();
    save("127.0.0.1:9101");
    f.bindError = "ポート 9100 は使えません。";
    save("127.0.0.1:9100");
    QCOMPARE(f.boxes.shown.size(), 2);
    QVERIFY(viewCommandsEnabled(*f.program, true));
}

void TestMetricsSet::saveFailsKeepsInput()
{
    MetricsFixture f(kServing);
    frmMetricsSet &d = f.open();
    typeInto(d.txtListen, "127.0.0.1:9200");
    // The dialog is already open with its text typed, so the save is the step that meets the
    // read-only folder.
    f.dir.setReadOnly(true);
    {
        // The braces keep this object alive for the one click; it is gone before the folder is
        // made writable again.
        FileOverrideOff off;
        QTest::mouseClick(d.cmdUpdate, Qt::LeftButton);
    }
    // Undone before the first check: a failing check returns from the test at once and would leave
    // the folder read-only.
    f.dir.setReadOnly(false);
    QCOMPARE(f.boxes.shown.size(), 1);
    QVERIFY2(f.boxes.shown[0].text.contains("Options.ini」に書き込めません"),
             qPrintable(f.boxes.shown[0].text));
    QVERIFY(f.program->windows().exists(WindowId::MetricsSet));
    QCOMPARE(d.txtListen->text(), QString("127.0.0.1:9200"));
    QCOMPARE(WorkDir::read(kOptionsFileName), kServing);
    QCOMPARE(f.program->options().current().metricsListen, QString("127.0.0.1:9871"));
    QVERIFY(f.served.isEmpty());
}

// With the program's own endpoint (loopback, a port the system chooses): a new address
// takes the place of the old at once, off stops it, and a port in use is told.
// The consent lives under the user's configuration folder: a folder of the test's own.
void TestMetricsSet::initTestCase()
{
    // If this fails, Qt Test runs none of the tests, so no consent can end up in the real
    // configuration folder of whoever runs them.
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void TestMetricsSet::wideListenFromFileNeedsConsent_data()
{
    QTest::addColumn<QByteArray>("metrics");   // the [Metrics] section of Options.ini
    QTest::addColumn<QString>("asked");        // part of the question; empty: not asked
    QTest::addColumn<bool>("agree");
    QTest::addColumn<QStringList>("served");
    // Cancel is queued for this row too, so serving shows that no answer was needed.
    QTest::newRow("loopback: never asked")
        << QByteArray("[Metrics]\r\nListen=127.0.0.1:9555\r\n") << QString() << false
        << QStringList{"127.0.0.1:9555"};
    QTest::newRow("every interface, agreed")
        << QByteArray("[Metrics]\r\nListen=0.0.0.0:9555\r\n") << "「0.0.0.0:9555」で待ち受けると"
        << true << QStringList{"0.0.0.0:9555"};
    // Same address as the row above and the same m_config. It is asked again because a consent
    // holds for one working folder, so these rows rely on each fixture having its own.
    QTest::newRow("every interface, declined")
        << QByteArray("[Metrics]\r\nListen=0.0.0.0:9555\r\n") << "Options.ini で" << false
        << QStringList{};
    // The networks of Allow= appear in the question, so the user sees who would be let in.
    QTest::newRow("IPv6, with networks, agreed")
        << QByteArray("[Metrics]\r\nListen=[::]:9555\r\nAllow=fd00::/8\r\n")
        << "fd00::/8 のコンピューターから" << true << QStringList{"[::]:9555"};
}

// Options.ini alone never opens the endpoint beyond loopback: the user is asked once for
// the address; agreed, the next start serves without asking.
void TestMetricsSet::wideListenFromFileNeedsConsent()
{
    QFETCH(QByteArray, metrics);
    QFETCH(QString, asked);
    QFETCH(bool, agree);
    QFETCH(QStringList, served);
    MetricsFixture f(kNotifications + metrics);
    f.boxes.answers = {agree ? MsgAnswer::Ok : MsgAnswer::Cancel};
    // The start-up path, called by hand once the recording listener and the answer are in place.
    f.program->startMetricsFromOptions();
    UiFixture::settle();
    QCOMPARE(f.served, served);
    if (asked.isEmpty()) {
        QVERIFY(f.boxes.shown.isEmpty());
        return;
    }
    QVERIFY(!f.boxes.shown.isEmpty());
    QVERIFY2(f.boxes.shown[0].text.contains(asked), qPrintable(f.boxes.shown[0].text));
    // A stray Enter consents to nothing: キャンセル is the default.
    QCOMPARE(f.boxes.shown[0].buttons, MsgButtons::OkCancelSafe);
    if (!agree) {
        // Told, with where to change it; not served.
        QCOMPARE(f.boxes.shown.size(), 2);
        QVERIFY2(f.boxes.shown[1].text.contains("メトリクスは提供しません"),
                 qPrintable(f.boxes.shown[1].text));
    }
    // The next start: asked again only when declined.
    f.boxes.shown.clear();
    f.served.clear();
    // Cancel on purpose: if an agreed address were asked about again, the box would show and the
    // address would not be served, so both checks below would fail.
    f.boxes.answers = {MsgAnswer::Cancel};
    f.program->startMetricsFromOptions();
    UiFixture::settle();
    QCOMPARE(f.boxes.shown.isEmpty(), agree);
    QCOMPARE(f.served, agree ? served : QStringList{});
}

void TestMetricsSet::consentIsPerFolderAddressAndNetworks()
{
    // Two folders stand for two working folders; one consent is given for a, and each check below
    // changes one part of it.
    QTemporaryDir a, b;
    ListenAddress wide, other;
    // Left as constructed, any names no network and so limits nobody.
    SourceNetworks any, office;
    QVERIFY(parseListenAddress("0.0.0.0:9555", wide, nullptr));
    QVERIFY(parseListenAddress("0.0.0.0:9556", other, nullptr));
    QVERIFY(parseSourceNetworks("192.168.1.0/24", office, nullptr));
    ListenConsent(a.path()).give(wide, office);
    // A new ListenConsent for each call: the answer has to come from what give() stored, not from
    // the memory of one object.
    QVERIFY(ListenConsent(a.path()).given(wide, office));
    QVERIFY(!ListenConsent(a.path()).given(wide, any));    // wider networks
    QVERIFY(!ListenConsent(a.path()).given(other, office)); // another port
    QVERIFY(!ListenConsent(b.path()).given(wide, office));  // another folder
    // Not in the working folder: nothing there can grant it.
    QVERIFY(QDir(a.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

void TestMetricsSet::allowedNetworksSaved_data()
{
    QTest::addColumn<QString>("allow");
    QTest::addColumn<QString>("box");         // part of the one box shown
    QTest::addColumn<QByteArray>("metrics"); // the saved [Metrics] section; null: nothing saved
    // Uneven spaces go in, but the question, the file and later the reopened dialog all show the
    // list joined with a comma and one space.
    QTest::newRow("office network")
        << " 192.168.1.0/24 , 10.0.0.5" << "192.168.1.0/24, 10.0.0.5 のコンピューターから"
        << QByteArray("[Metrics]\r\nListen=0.0.0.0:9871\r\nAllow=192.168.1.0/24, 10.0.0.5\r\n");
    QTest::newRow("host name") << "office.example" << "「office.example」は使えません"
                               << QByteArray();
}

void TestMetricsSet::allowedNetworksSaved()
{
    QFETCH(QString, allow);
    QFETCH(QString, box);
    QFETCH(QByteArray, metrics);
    MetricsFixture f(kServing);
    frmMetricsSet &d = f.open();
    // An address beyond loopback, so that saving raises the question that names the allowed
    // networks.
    typeInto(d.txtListen, "0.0.0.0:9871");
    typeInto(d.txtAllow, allow);
    f.boxes.answers = {MsgAnswer::Ok};
    QTest::mouseClick(d.cmdUpdate, Qt::LeftButton);
    UiFixture::settle();
    // One box in either row: the question for the valid list, or the refusal alone for the host
    // name, with no question before or after it.
    QCOMPARE(f.boxes.shown.size(), 1);
    QVERIFY2(f.boxes.shown[0].text.contains(box), qPrintable(f.boxes.shown[0].text));
    if (metrics.isNull()) {
        QVERIFY(f.program->windows().exists(WindowId::MetricsSet));
        QCOMPARE(WorkDir::read(kOptionsFileName), kServing);
        return;
    }
    QCOMPARE(WorkDir::read(kOptionsFileName), kNotifications + metrics + kLog);
    // Agreed once: saving the same again asks nothing.
    f.boxes.shown.clear();
    // A fresh dialog, filled from the saved options. The refused row has returned by now, so the
    // fixed text below belongs to the office row.
    frmMetricsSet &again = f.open();
    QCOMPARE(again.txtAllow->text(), QString("192.168.1.0/24, 10.0.0.5"));
    QTest::mouseClick(again.cmdUpdate, Qt::LeftButton);
    UiFixture::settle();
    QVERIFY(f.boxes.shown.isEmpty());
}

void TestMetricsSet::realEndpointFollows()
{
    MetricsFixture f(kNotifications);
    // Declared after the fixture and so destroyed before it, while the monitor it was built on
    // still exists.
    MetricsFeed feed(f.program->monitor(), nullptr);
    f.program->setMetricsListener([&feed](const QString &address, QString *error) {
        // The empty address is the request to stop, as in the fixture's own listener, and counts
        // as a success.
        if (address.isEmpty()) {
            feed.stop();
            return true;
        }
        return feed.listen(address, error);
    });
    auto save = [&f](bool serve, const QString &address) {
        frmMetricsSet &d = f.open();
        if (d.chkServe->isChecked() != serve)
            QTest::mouseClick(d.chkServe, Qt::LeftButton);
        // Typing is left out when turning off, because the field is then disabled; the address
        // argument is unused in that case.
        if (serve)
            typeInto(d.txtListen, address);
        QTest::mouseClick(d.cmdUpdate, Qt::LeftButton);
        UiFixture::settle();
    };
    // Port 0 lets the system choose a free port; feed.port() then gives the real number, while the
    // saved option keeps the 0.
    save(true, "127.0.0.1:0");
    const uint16_t first = feed.port();
    QVERIFY(first != 0);
    // A second endpoint that stays open to the end of the test, so its port is certain to be in
    // use when feed is sent there.
    MetricsFeed holder(f.program->monitor(), nullptr);
    QString error;
    QVERIFY2(holder.listen("127.0.0.1:0", &error), qPrintable(error));
    save(true, QString("127.0.0.1:%1").arg(holder.port()));
    // 0 means that nothing is listening: the old endpoint is closed even though the new one could
    // not be opened, with no falling back to the first port.
    QCOMPARE(feed.port(), uint16_t(0));
    QCOMPARE(f.boxes.shown.size(), 1);
    // Only the end of the message is fixed; the reason in front of it comes from the real failure
    // to bind.
    QVERIFY2(f.boxes.shown[0].text.endsWith("メトリクスなしで監視を続けます。"),
             qPrintable(f.boxes.shown[0].text));
    // The failed change released the first port, so the same number can be bound again.
    save(true, QString("127.0.0.1:%1").arg(first));
    QCOMPARE(feed.port(), first);
    save(false, QString());
    QCOMPARE(feed.port(), uint16_t(0));
    // Turning off removes the whole [Metrics] section, which brings the file back to its starting
    // bytes.
    QCOMPARE(WorkDir::read(kOptionsFileName), kNotifications);
}

// The dialog saves through the program's one Options.ini owner: a section and a key that the
// program does not know, added by hand while it runs, stay; the settings read at start that
// the dialog does not show (KeepDays, the notifications) stay in force and in the file.
void TestMetricsSet::saveKeepsOtherSettings()
{
    MetricsFixture f(kServing);
    // Written after the program has started, so the options it read do not contain [Mail]. Saving
    // them as they were at start would lose the section.
    WorkDir::write(kOptionsFileName, kServing + "[Mail]\r\nTo=office@example.org\r\n");
    frmMetricsSet &d = f.open();
    typeInto(d.txtListen, "127.0.0.1:9872");
    QTest::keyClick(d.txtListen, Qt::Key_Return);
    UiFixture::settle();
    QVERIFY(!f.program->windows().exists(WindowId::MetricsSet));
    // The full file is compared: one value changes, and [Mail] keeps its place after [Log].
    QCOMPARE(WorkDir::read(kOptionsFileName),
             kNotifications + "[Metrics]\r\nListen=127.0.0.1:9872\r\n" + kLog +
                 "[Mail]\r\nTo=office@example.org\r\n");
    QCOMPARE(f.program->options().current().keepDays, 30);
    QCOMPARE(f.program->options().current().downAfter, 3);
    // The alert policy holds its own value of DownAfter, so it is checked apart from the options:
    // a save must not put it back to a default.
    QCOMPARE(f.program->alerts().policy().downAfter(), 3);
}

// Supplies main() with the application object that the widgets need. The .moc file has to be
// included after it because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestMetricsSet)
#include "tst_metricsset.moc"
