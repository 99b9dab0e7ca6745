/*
 * Walks a whole Program, built by UiFixture, from its first start or from a written configuration
 * through the network environment dialog into the point settings dialog, and out again by confirm,
 * cancel, back or quit. Results are checked in up to three places that have to agree: the widgets,
 * the shared table in program->state(), and Environment.ini and Quorvel.ini in the working folder.
 * Message boxes are recorded in f.boxes, so an answer that matters has to be queued in
 * f.boxes.answers before the action that raises the box. UiFixture::settle() runs after such
 * actions, before the tests look at which windows are left.
 */
#include "BadFiles.h"
#include "FileOverride.h"
#include "UiFixture.h"
#include "ui/TrayIcon.h"
#include "ui/Alerts.h"
#include "ui/SystemColors.h"
#include "ui/frmCUI.h"
#include "ui/frmGUI.h"
#include "ui/frmInitialize.h"
#include "ui/frmSetting.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace quorvel;

namespace
{

// warnings() looks for these texts inside the box's text rather than comparing them whole, which
// is why some of its rows can name just one telling word.
const QString kIncomplete = "設定が未了です。設定しなおしてください。";
const QString kBadAddress =
    "IPアドレスの入力形式が正しくありません。***.***.***.*** の形式で正しく入力してください。";

// Sends real press and release events to the centre of the widget, so the hit has to land on the
// control itself. QAbstractButton::click(), used elsewhere in these tests, skips that part.
void click(QWidget *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Opens the point settings dialog at the first start with the given environment.
frmSetting &firstStart(UiFixture &f, int terms, int router, int printer, int dhcp)
{
    // Needs a folder without a configuration, as that is what makes start() open the environment
    // dialog. terms is the number of terminals, 0 to 2; for router, printer and dhcp 0 means in
    // use and 1 not in use, the same numbers that end up in Quorvel.ini. The returned reference is
    // good only while that dialog exists.
    f.program->start();
    frmInitialize &d = f.program->window<frmInitialize>();
    click(control<QRadioButton>(d, indexedName("optTerm", terms)));
    click(control<QRadioButton>(d, indexedName("optRTR", router)));
    click(control<QRadioButton>(d, indexedName("optPRT", printer)));
    click(control<QRadioButton>(d, indexedName("optDHCP", dhcp)));
    click(control<QPushButton>(d, "cmdSetting"));
    return f.program->window<frmSetting>();
}

// Opens it again from the running text view.
frmSetting &reopen(UiFixture &f)
{
    // The environment dialog is confirmed with the choices it opened with, so the point settings
    // show the stored configuration. The program has to be configured and its text view's commands
    // enabled.
    click(control<QPushButton>(f.program->window<frmCUI>(), "cmdSet"));
    click(control<QPushButton>(f.program->window<frmInitialize>(), "cmdSetting"));
    return f.program->window<frmSetting>();
}

// Types into a box as the user would, replacing what it held.
void type(QLineEdit *box, const QString &text)
{
    // keyClicks inserts at the cursor, so the old content has to go first. With an empty text no
    // key is sent at all, and this deletion alone leaves the box empty.
    box->selectAll();
    box->del();
    QTest::keyClicks(box, text);
}

// A null address leaves the address box alone, while an empty but non-null one clears it:
// QString() skips the box, "" empties it.
void fill(frmSetting &s, int row, const QString &name, const QString &address = QString())
{
    type(control<QLineEdit>(s, indexedName("txtPoint", row)), name);
    if (!address.isNull())
        type(control<QLineEdit>(s, indexedName("txtIPAddress", row)), address);
}

// What the dialog shows for one device row.
struct RowShown {
    QString name, address;
    // Whether the name box, the address box and the check box are enabled, not what they hold.
    bool nameOn, addressOn, tickOn;
};
using RowsShown = QList<RowShown>; // rows 2 to 5

// What the user enters into one device row.
struct RowEntry {
    QString name, address;
    // Set to click the row's check box before typing, which opens the address box while DHCP is in
    // use.
    bool tick = false;
};
using RowEntries = QList<RowEntry>; // rows 2 to 5

} // namespace

// Lets the row lists travel through the test data table as QVariant values. The macro has to stand
// at global scope, hence after the unnamed namespace and not in it.
Q_DECLARE_METATYPE(RowsShown)
Q_DECLARE_METATYPE(RowEntries)

class TestSetting : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once for
    // each row it added. Every test makes a UiFixture of its own, so none relies on what another
    // left behind.
    void layout();
    void firstStartRows_data();
    void firstStartRows();
    void noDevicesSetsAtOnce();
    void warnings_data();
    void warnings();
    void firstConfigurationStartsMonitoring();
    void fixedAddressSurvivesReopening();
    void environmentFromDhcpToFixedKeepsAddress();
    void tickThenUntickLosesAddress();
    void cancelRestoresTableAndFile_data();
    void cancelRestoresTableAndFile();
    void cancelRestoresEnvironmentChoices();
    void laterConfirmKeepsTimerPeriod();
    void failedSaveLeavesWayOut();
    void failedSaveAtFirstConfiguration_data();
    void failedSaveAtFirstConfiguration();
    void internetHost_data();
    void internetHost();
    void firstStartWayOut_data();
    void firstStartWayOut();
    void firstStartBack();
};

// The number at the end of a control's name is the row in the point table, not its position in the
// dialog: rows 2 and 3 are the terminals, 4 the router, 5 the printer. So lblPoint_3 is the second
// terminal.
void TestSetting::layout()
{
    UiFixture f;
    frmSetting &s = firstStart(f, 2, 0, 0, 0);
    QCOMPARE(s.windowTitle(), QString("監視ポイント設定"));
    QCOMPARE(s.size(), QSize(418, 188));
    QCOMPARE(s.windowType(), Qt::Dialog);
    QVERIFY(!(s.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(s.findChild<QLineEdit *>("txtIPAddress_4")->geometry(), QRect(232, 88, 117, 19));
    QCOMPARE(s.findChild<QCheckBox *>("chkIPFix_5")->geometry(), QRect(368, 112, 17, 17));
    QCOMPARE(s.findChild<QLabel *>("lblPoint_3")->text(), QString("監視端末②"));
    QCOMPARE(s.findChild<QPushButton *>("cmdUpdate")->text(), QString("設定(&S)"));
    QCOMPARE(s.cmdCancel->font().pointSizeF(), 9.75);
    s.close(); // the close box is refused
    QVERIFY(f.program->windows().exists(WindowId::Setting));
}

void TestSetting::firstStartRows_data()
{
    QTest::addColumn<int>("terms");
    QTest::addColumn<int>("dhcp");
    QTest::addColumn<RowsShown>("rows");
    // The three states a device row can open in: looked up by name, with only the name to enter;
    // fixed address, with both to enter and nothing to tick; and not in use, with nothing to
    // enter.
    const RowShown dhcp{"", "DHCPにより割り当て", true, false, true};
    const RowShown fixed{"", "", true, true, false};
    const RowShown unused{"未使用", "Not Monitoring", false, false, false};
    QTest::newRow("DHCP, all devices") << 2 << 0 << RowsShown{dhcp, dhcp, dhcp, dhcp};
    QTest::newRow("fixed addresses, all devices")
        << 2 << 1 << RowsShown{fixed, fixed, fixed, fixed};
    // Dropping a terminal does not move the rows below up: row 3 turns to not in use, and router
    // and printer stay in rows 4 and 5.
    QTest::newRow("one terminal, DHCP") << 1 << 0 << RowsShown{dhcp, unused, dhcp, dhcp};
}

void TestSetting::firstStartRows()
{
    QFETCH(int, terms);
    QFETCH(int, dhcp);
    QFETCH(RowsShown, rows);
    UiFixture f;
    frmSetting &s = firstStart(f, terms, 0, 0, dhcp);
    const PublicModule &st = f.program->state();
    for (int i = 2; i <= 5; ++i) {
        // The expected list starts at table row 2, so row 2 is rows[0] and row 5 is rows[3].
        const RowShown &want = rows[i - 2];
        QLineEdit *name = control<QLineEdit>(s, indexedName("txtPoint", i));
        QLineEdit *address = control<QLineEdit>(s, indexedName("txtIPAddress", i));
        QCheckBox *tick = control<QCheckBox>(s, indexedName("chkIPFix", i));
        QCOMPARE(name->text(), want.name);
        QCOMPARE(address->text(), want.address);
        QCOMPARE(name->isEnabled(), want.nameOn);
        QCOMPARE(address->isEnabled(), want.addressOn);
        QCOMPARE(tick->isEnabled(), want.tickOn);
        QVERIFY(!tick->isChecked());
        // Written into the shared table at once.
        QCOMPARE(st.strPoint[i][1], want.address);
        // The DHCP flag is 1 only for a looked-up row, which is also the only kind whose check box
        // can be used, so tickOn serves as the expected value for both.
        QCOMPARE(int(st.intPoint[i][0]), want.tickOn ? 1 : 0);
        // The kind number of the row: both terminals are 2, then row 4 gives 3 and row 5 gives 4.
        // It stays the same for a row not in use.
        QCOMPARE(int(st.intPoint[i][1]), i <= 3 ? 2 : i - 1);
        const QColor base = address->palette().color(QPalette::Base);
        // A disabled address box takes the menu colour as its background, so the colour has to
        // follow addressOn.
        QCOMPARE(base, want.addressOn ? windowColor() : menuColor());
    }
    // Before the first configuration there is no earlier state that Cancel could restore.
    QVERIFY(!s.cmdCancel->isEnabled());
    QVERIFY(s.cmdUpdate->isEnabled());
    QCOMPARE(st.strPoint[0][0], QString("インターネット"));
    QCOMPARE(st.strPoint[0][1], QString(kInternetAddress));
    QCOMPARE(st.strPoint[1][1], QString("127.0.0.1"));
    QVERIFY(!f.program->window<frmCUI>().cmdSet->isEnabled()); // view commands off while open
}

// With no terminal, router or printer, the four device rows are all filled by the program, so
// confirming needs no typing and raises no warning.
void TestSetting::noDevicesSetsAtOnce()
{
    UiFixture f;
    frmSetting &s = firstStart(f, 0, 1, 1, 0);
    s.cmdUpdate->click();
    UiFixture::settle();
    QVERIFY(f.boxes.shown.isEmpty());
    QVERIFY(!f.program->windows().exists(WindowId::Setting));
    const QByteArray table = WorkDir::read("Environment.ini");
    // The pattern stops before the kind number, which differs between the rows (2, 2, 3, 4), so
    // one search finds all four.
    QCOMPARE(table.count("\"未使用\",\"Not Monitoring\",0,"), 4);
    // The line starts with a period of 60 seconds; its third to sixth values are the choices
    // passed to firstStart in the same order, 0, 1, 1, 0.
    QVERIFY(WorkDir::read("Quorvel.ini").startsWith("60,0,0,1,1,0,1,128\r\n"));
}

// Besides single mistakes, the rows pin down which warning wins when an input has two. The
// addresses of rows run with DHCP are not typed unless the row is ticked.
void TestSetting::warnings_data()
{
    QTest::addColumn<int>("dhcp");
    QTest::addColumn<RowEntries>("input");
    QTest::addColumn<QString>("warning"); // empty: accepted
    const QString ok = QString();
    QTest::newRow("empty name, DHCP")
        << 0 << RowEntries{{"", ""}, {"b", ""}, {"c", ""}, {"d", ""}} << kIncomplete;
    QTest::newRow("empty name, fixed")
        << 1 << RowEntries{{"a", "192.0.2.1"}, {"", "1.1.1.2"}, {"c", "1.1.1.3"}, {"d", "1.1.1.4"}}
        << kIncomplete;
    QTest::newRow("empty address, fixed")
        << 1 << RowEntries{{"a", "192.0.2.1"}, {"b", ""}, {"c", "1.1.1.3"}, {"d", "1.1.1.4"}}
        << kIncomplete;
    // The same empty address gets another warning than in the fixed case above: with DHCP in use
    // it is not reported as incomplete but as badly formed.
    QTest::newRow("empty address, DHCP, box ticked")
        << 0 << RowEntries{{"a", "", true}, {"b", ""}, {"c", ""}, {"d", ""}} << kBadAddress;
    QTest::newRow("blank-only name counts as filled")
        << 0 << RowEntries{{" ", ""}, {"b", ""}, {"c", ""}, {"d", ""}} << ok;
    // The badly formed address is in the first device row and the empty name in the third, yet the
    // empty name is reported. Completeness therefore has to be checked over all rows before the
    // form of any address.
    QTest::newRow("incomplete before format")
        << 1 << RowEntries{{"a", "1.2.3"}, {"b", "1.1.1.2"}, {"", "1.1.1.3"}, {"d", "1.1.1.4"}}
        << kIncomplete;
    QTest::newRow("three parts")
        << 1 << RowEntries{{"a", "1.2.3"}, {"b", "1.1.1.2"}, {"c", "1.1.1.3"}, {"d", "1.1.1.4"}}
        << kBadAddress;
    QTest::newRow("Unknown Host passes")
        << 1
        << RowEntries{{"a", "Unknown Host"}, {"b", "1.1.1.2"}, {"c", "1.1.1.3"}, {"d", "1.1.1.4"}}
        << ok;
    // The marker is accepted only in its exact spelling; any other case is judged as an address
    // and refused.
    QTest::newRow("unknown host in lower case")
        << 1
        << RowEntries{{"a", "unknown host"}, {"b", "1.1.1.2"}, {"c", "1.1.1.3"}, {"d", "1.1.1.4"}}
        << kBadAddress;
    // Names are stored between double quotes in Environment.ini, so a quote inside a name would
    // end the field early.
    QTest::newRow("double quote in a name")
        << 0 << RowEntries{{"pc\"01", ""}, {"b", ""}, {"c", ""}, {"d", ""}}
        << "ダブルクォーテーション";
    // As with incomplete rows, a quote in a later row is reported before the bad address of an
    // earlier one.
    QTest::newRow("double quote before the address form")
        << 1 << RowEntries{{"a", "1.2.3"}, {"b\"", "1.1.1.2"}, {"c", "1.1.1.3"}, {"d", "1.1.1.4"}}
        << "ダブルクォーテーション";
    // The form check tolerates outer blanks and a leading plus, but the table keeps the text
    // exactly as typed. The Internet host behaves differently: internetHost() expects its blanks
    // to be dropped.
    QTest::newRow("blanks and plus stored as typed")
        << 1
        << RowEntries{{"a", " 1.2.3.4 "}, {"b", "+10.0.0.1"}, {"c", "1.1.1.3"}, {"d", "1.1.1.4"}}
        << ok;
}

void TestSetting::warnings()
{
    QFETCH(int, dhcp);
    QFETCH(RowEntries, input);
    QFETCH(QString, warning);
    UiFixture f;
    frmSetting &s = firstStart(f, 2, 0, 0, dhcp);
    for (int i = 2; i <= 5; ++i) {
        const RowEntry &e = input[i - 2];
        // Ticking has to come before typing, because the address box of a looked-up row is
        // disabled until then.
        if (e.tick)
            click(control<QCheckBox>(s, indexedName("chkIPFix", i)));
        // The null string tells fill to keep off an address box that is disabled: DHCP in use and
        // the row not ticked.
        fill(s, i, e.name, dhcp == 0 && !e.tick ? QString() : e.address);
    }
    click(control<QPushButton>(s, "cmdUpdate"));
    UiFixture::settle();
    if (warning.isEmpty()) {
        QVERIFY2(f.boxes.shown.isEmpty(), qPrintable(f.boxes.texts().join('\n')));
        QVERIFY(!f.program->windows().exists(WindowId::Setting));
        for (int i = 2; i <= 5; ++i) {
            QCOMPARE(f.program->state().strPoint[i][0], input[i - 2].name);
            // With DHCP in use the addresses are not the user's input, so only the names can be
            // compared.
            if (dhcp != 0)
                QCOMPARE(f.program->state().strPoint[i][1], input[i - 2].address);
        }
        QVERIFY(QFile::exists("Environment.ini"));
        return;
    }
    // One box per attempt, however many rows are wrong.
    QCOMPARE(f.boxes.shown.size(), 1);
    QVERIFY2(f.boxes.shown[0].text.contains(warning), qPrintable(f.boxes.shown[0].text));
    QCOMPARE(f.boxes.shown[0].title, QString("警告"));
    QCOMPARE(f.boxes.shown[0].icon, MsgIcon::Exclamation);
    QVERIFY(f.program->windows().exists(WindowId::Setting));
    QVERIFY(s.cmdUpdate->isEnabled());
    QVERIFY(!s.cmdCancel->isEnabled()); // first configuration: still no way back
    // A refused input leaves no trace on disk: neither file may appear, although the other rows
    // could have been saved.
    QVERIFY(!QFile::exists("Environment.ini"));
    QVERIFY(!QFile::exists("Quorvel.ini"));
    QVERIFY(f.program->state().strPoint[2][0].isEmpty()); // nothing stored
}

void TestSetting::firstConfigurationStartsMonitoring()
{
    UiFixture f;
    frmSetting &s = firstStart(f, 1, 1, 1, 1);
    fill(s, 2, "pc01", "127.0.0.2");
    // No timer runs before the first configuration is confirmed.
    QCOMPARE(f.program->monitor().tickPeriod(), 0);
    s.cmdUpdate->click();
    UiFixture::settle();
    frmCUI &v = f.program->window<frmCUI>();
    QVERIFY(v.isVisible());
    QCOMPARE(f.program->monitor().tickPeriod(), 60000);
    // The first pass runs on confirming and not a full period later, so the status below is
    // already filled in.
    QCOMPARE(f.prober.batches, 1);
    QCOMPARE(v.lblStatus[2]->text(), QString("接続確認"));
    QCOMPARE(v.lblPoint[2]->text(), QString("pc01"));
    // Row 5 is not in use here, but the text view still shows its label.
    QVERIFY(v.lblPoint[5]->isVisible());
    QVERIFY(v.cmdSet->isEnabled());
    QCOMPARE(f.program->state().intConfigured, int16_t(1));
    // The whole file, to the byte: six rows ended by CRLF, each with name, address, DHCP flag and
    // kind. The flags are all 0 because DHCP was declined.
    QCOMPARE(WorkDir::read("Environment.ini"),
             QByteArray("\"インターネット\",\"") + kInternetAddress +
                 "\",0,0\r\n\"ループバック\",\"127.0.0.1\",0,1\r\n\"pc01\",\"127.0.0.2\",0,2\r\n"
                 "\"未使用\",\"Not Monitoring\",0,2\r\n\"未使用\",\"Not Monitoring\",0,3\r\n"
                 "\"未使用\",\"Not Monitoring\",0,4\r\n");
}

// DHCP is in use, but the rows differ: pc01 has flag 0 and an address the user fixed, pc02 has
// flag 1 and is looked up, and the printer has flag 0 with a marker in place of an address. The
// check box has to be derived from both flag and address, since the flag alone would tick the
// printer too.
void TestSetting::fixedAddressSurvivesReopening()
{
    UiFixture f;
    f.writeConfig(
        settingsFile(5, 0, 2, 0, 0, 0),
        pointTableFile({"\"pc01\",\"127.0.0.2\",0,2", "\"pc02\",\"127.0.0.3\",1,2",
                        "\"router\",\"127.0.0.4\",0,3", "\"printer\",\"Unknown Host\",0,4"}));
    // Only pc02 is looked up. Resolving it to the address already in the file keeps the row
    // unchanged by passes.
    f.resolver.table.insert("pc02", {"127.0.0.3"});
    f.program->start();
    frmSetting &s = reopen(f);
    QVERIFY(s.chkIPFix[2]->isChecked());
    QVERIFY(s.txtIPAddress[2]->isEnabled());
    QCOMPARE(s.txtIPAddress[2]->text(), QString("127.0.0.2"));
    QVERIFY(!s.chkIPFix[3]->isChecked()); // a looked-up address stays looked up
    QVERIFY(!s.txtIPAddress[3]->isEnabled());
    QVERIFY(!s.chkIPFix[5]->isChecked()); // a marker is no fixed address
    s.cmdUpdate->click();
    UiFixture::settle();
    // Confirming without a change must not turn the fixed row into a looked-up one, nor the other
    // way round.
    QCOMPARE(f.program->state().intPoint[2][0], int16_t(0));
    QCOMPARE(f.program->state().strPoint[2][1], QString("127.0.0.2"));
    QCOMPARE(f.program->state().intPoint[3][0], int16_t(1));
    QVERIFY(WorkDir::read("Environment.ini").contains("\"pc01\",\"127.0.0.2\",0,2\r\n"));
}

// Switching DHCP off turns the addresses found so far into fixed ones: the boxes open filled in
// and editable, and the flag of pc01 goes from 1 to 0 without anything being typed again.
void TestSetting::environmentFromDhcpToFixedKeepsAddress()
{
    UiFixture f;
    f.writeConfig(
        settingsFile(5, 0, 2, 0, 0, 0),
        pointTableFile({"\"pc01\",\"127.0.0.2\",1,2", "\"pc02\",\"Unknown Host\",1,2",
                        "\"router\",\"127.0.0.4\",1,3", "\"printer\",\"127.0.0.5\",1,4"}));
    // pc02 is left out on purpose, so its lookup finds nothing and the row keeps its marker.
    f.resolver.table = {
        {"pc01", {"127.0.0.2"}}, {"router", {"127.0.0.4"}}, {"printer", {"127.0.0.5"}}};
    f.program->start();
    f.program->window<frmCUI>().cmdSet->click();
    f.program->window<frmInitialize>().optDHCP[1]->click();
    f.program->window<frmInitialize>().cmdSetting->click();
    frmSetting &s = f.program->window<frmSetting>();
    QVERIFY(s.txtIPAddress[2]->isEnabled());
    QCOMPARE(s.txtIPAddress[2]->text(), QString("127.0.0.2"));
    QCOMPARE(s.txtIPAddress[3]->text(), QString("Unknown Host"));
    s.cmdUpdate->click(); // "Unknown Host" passes unchanged
    UiFixture::settle();
    QVERIFY(f.boxes.shown.isEmpty());
    QCOMPARE(f.program->state().intPoint[2][0], int16_t(0));
}

// The check box writes to the shared table at once, without waiting for cmdUpdate: the flag of row
// 4 goes from 1 to 0 on the first click and back to 1 on the second. The address typed in between
// is dropped and the DHCP text takes its place.
void TestSetting::tickThenUntickLosesAddress()
{
    UiFixture f;
    frmSetting &s = firstStart(f, 2, 0, 0, 0);
    s.chkIPFix[4]->click();
    QCOMPARE(s.txtIPAddress[4]->text(), QString());
    QVERIFY(s.txtIPAddress[4]->isEnabled());
    QCOMPARE(f.program->state().intPoint[4][0], int16_t(0));
    s.txtIPAddress[4]->setText("10.0.0.4");
    s.chkIPFix[4]->click();
    QCOMPARE(s.txtIPAddress[4]->text(), QString("DHCPにより割り当て"));
    QVERIFY(!s.txtIPAddress[4]->isEnabled());
    QCOMPARE(f.program->state().intPoint[4][0], int16_t(1));
}

void TestSetting::cancelRestoresTableAndFile_data()
{
    QTest::addColumn<int>("terms"); // choices made in the environment dialog
    QTest::addColumn<int>("dhcp");
    QTest::addColumn<QByteArray>("table");
    // DHCP in use; pc01 is looked up by name, the others have fixed addresses.
    QTest::newRow("one terminal fewer: row 3 becomes not in use")
        << 1 << 0
        << pointTableFile({"\"pc01\",\"127.0.0.2\",1,2", "\"pc02\",\"127.0.0.3\",0,2",
                           "\"router\",\"127.0.0.4\",0,3", "\"printer\",\"127.0.0.5\",0,4"});
    // The dialog clears the DHCP flags of every row in use: Cancel must bring them back.
    QTest::newRow("DHCP to fixed addresses: the DHCP flags come back")
        << 2 << 1
        << pointTableFile({"\"pc01\",\"127.0.0.2\",1,2", "\"pc02\",\"127.0.0.3\",1,2",
                           "\"router\",\"127.0.0.4\",1,3", "\"printer\",\"127.0.0.5\",0,4"});
}

void TestSetting::cancelRestoresTableAndFile()
{
    QFETCH(int, terms);
    QFETCH(int, dhcp);
    QFETCH(QByteArray, table);
    UiFixture f;
    f.writeConfig(settingsFile(5, 0, 2, 0, 0, 0), table);
    // These match the addresses in the table, so the lookups at the start leave the file as
    // written, which the next comparison confirms. Without that, a difference found after Cancel
    // could stem from the lookups.
    f.resolver.table = {
        {"pc01", {"127.0.0.2"}}, {"pc02", {"127.0.0.3"}}, {"router", {"127.0.0.4"}}};
    f.program->start();
    QCOMPARE(WorkDir::read("Environment.ini"), table);
    // A copy, not a reference: the dialog changes the shared state in place, and the old values
    // are needed after Cancel.
    const PublicModule before = f.program->state();
    click(control<QPushButton>(f.program->window<frmCUI>(), "cmdSet"));
    frmInitialize &d = f.program->window<frmInitialize>();
    click(control<QRadioButton>(d, indexedName("optTerm", terms)));
    click(control<QRadioButton>(d, indexedName("optDHCP", dhcp)));
    click(control<QPushButton>(d, "cmdSetting"));
    frmSetting &s = f.program->window<frmSetting>();
    // Timed passes during the dialog save its provisional rows while DHCP is in use.
    f.program->monitor().tick();
    f.program->monitor().tick();
    // Here 0 means DHCP in use. In the data row that switches to fixed addresses the value is 1,
    // and no change of the file is asked for.
    if (f.program->state().intDHCP == 0)
        QVERIFY(WorkDir::read("Environment.ini") != table);
    click(control<QPushButton>(s, "cmdCancel"));
    UiFixture::settle();
    QCOMPARE(f.boxes.shown.size(), 1);
    QCOMPARE(f.boxes.shown[0].text, QString("設定を変更せずに終了します。"));
    QCOMPARE(f.boxes.shown[0].title, QString("確認"));
    // The file must be back to the byte, including what the passes wrote while the dialog was
    // open.
    QCOMPARE(WorkDir::read("Environment.ini"), table);
    for (int i = 0; i < kPointCount; ++i) {
        QCOMPARE(f.program->state().strPoint[i][0], before.strPoint[i][0]);
        QCOMPARE(f.program->state().strPoint[i][1], before.strPoint[i][1]);
        QCOMPARE(f.program->state().intPoint[i][0], before.intPoint[i][0]);
        QCOMPARE(f.program->state().intPoint[i][1], before.intPoint[i][1]);
    }
    QCOMPARE(f.program->state().intPoint[3][0], before.intPoint[3][0]);
    QCOMPARE(f.program->state().strPoint[3][1], QString("127.0.0.3"));
    QCOMPARE(f.program->state().intDHCP, int16_t(0));
    QVERIFY(f.program->window<frmCUI>().isVisible());
    // Still the 5 seconds from the settings file: going through the dialogs does not touch the
    // timer.
    QCOMPARE(f.program->monitor().tickPeriod(), 5000);
}

// Three choices are changed in the first dialog (terminals 2 to 0, printer 0 to 1, DHCP 1 to 0)
// and Cancel is pressed in the second. It has to take back the choices of both dialogs, or the
// settings would no longer fit the restored table.
void TestSetting::cancelRestoresEnvironmentChoices()
{
    UiFixture f;
    f.writeConfig(settingsFile(5, 0, 2, 0, 0, 1));
    f.program->start();
    f.program->window<frmCUI>().cmdSet->click();
    frmInitialize &d = f.program->window<frmInitialize>();
    d.optTerm[0]->click();
    d.optPRT[1]->click();
    d.optDHCP[0]->click();
    d.cmdSetting->click();
    f.program->window<frmSetting>().cmdCancel->click();
    UiFixture::settle();
    QCOMPARE(f.program->state().vntTermCount, 2);
    QCOMPARE(f.program->state().vntPrinter, 0);
    QCOMPARE(f.program->state().intDHCP, int16_t(1));
    QCOMPARE(f.program->state().strPoint[2][0], QString("pc01"));
}

// The timer was set to 9 seconds at the start. The interval in the shared state then becomes 30,
// so a confirm that set the timer anew would show up as 30000 instead of 9000.
void TestSetting::laterConfirmKeepsTimerPeriod()
{
    UiFixture f;
    f.writeConfig(settingsFile(9));
    f.program->start();
    f.program->state().intInterval = 30; // changed since the timer was set
    frmSetting &s = reopen(f);
    s.cmdUpdate->click();
    UiFixture::settle();
    QCOMPARE(f.program->monitor().tickPeriod(), 9000);
    const int batches = f.prober.batches;
    reopen(f).cmdCancel->click();
    UiFixture::settle();
    QCOMPARE(f.program->monitor().tickPeriod(), 9000);
    // Reopening and cancelling together cost exactly one pass, no more.
    QCOMPARE(f.prober.batches, batches + 1);
}

void TestSetting::failedSaveLeavesWayOut()
{
    UiFixture f;
    f.writeConfig();
    f.program->start();
    frmSetting &s = reopen(f);
    s.txtPoint[2]->setText("renamed");
    f.dir.setReadOnly(true);
    {
        // Held for the save alone; the inner block ends it before the folder is made writable
        // again.
        FileOverrideOff off;
        s.cmdUpdate->click();
    }
    f.dir.setReadOnly(false);
    UiFixture::settle();
    QCOMPARE(f.boxes.shown.size(), 1);
    // The warning has to name the file that could not be written.
    QVERIFY(f.boxes.shown[0].text.contains("Environment.ini"));
    QVERIFY(f.program->windows().exists(WindowId::Setting));
    QVERIFY(s.cmdUpdate->isEnabled());
    QVERIFY(s.cmdCancel->isEnabled());
    QCOMPARE(s.txtPoint[2]->text(), QString("renamed"));
    // The old file must survive a failed save complete, not emptied or half written.
    QCOMPARE(WorkDir::read("Environment.ini"), pointTableFile());
    // A second confirm is enough, as the dialog kept the typed name and its buttons.
    s.cmdUpdate->click(); // the folder is writable again
    UiFixture::settle();
    QVERIFY(!f.program->windows().exists(WindowId::Setting));
    QVERIFY(WorkDir::read("Environment.ini").contains("renamed"));
}

void TestSetting::failedSaveAtFirstConfiguration_data()
{
    QTest::addColumn<bool>("retry");
    QTest::newRow("try again") << true;
    QTest::newRow("quit without saving") << false;
}

void TestSetting::failedSaveAtFirstConfiguration()
{
    QFETCH(bool, retry);
    UiFixture f;
    frmSetting &s = firstStart(f, 0, 1, 1, 1);
    // A directory of that name blocks writing the file and needs no change of permissions.
    QDir().mkdir("Environment.ini"); // cannot be written
    // Queued before the click because the box comes up, and is answered, while the save is
    // running.
    f.boxes.answers = {retry ? MsgAnswer::Ok : MsgAnswer::Cancel};
    // Clears the obstacle while the box is open, so that the repeated save after OK finds the path
    // free.
    if (retry)
        f.boxes.onShow = [] { QDir().rmdir("Environment.ini"); };
    s.cmdUpdate->click();
    UiFixture::settle();
    QCOMPARE(f.boxes.shown.size(), 1);
    QCOMPARE(f.boxes.shown[0].buttons, MsgButtons::OkCancel);
    if (retry) {
        // isFile() and not merely exists(), which the directory made above would satisfy as well.
        QVERIFY(QFileInfo("Environment.ini").isFile());
        QVERIFY(f.program->window<frmCUI>().isVisible());
    } else {
        QVERIFY(f.program->run().finished());
        // Giving up leaves the settings file unwritten too, so the next start is a first start
        // again.
        QVERIFY(!QFile::exists("Quorvel.ini"));
    }
}

void TestSetting::internetHost_data()
{
    QTest::addColumn<bool>("configured");
    QTest::addColumn<QString>("typed"); // empty: the field left as it opened
    QTest::addColumn<bool>("cancel");   // the point settings dialog cancelled after it
    QTest::addColumn<QString>("shown"); // what the field held when it opened
    QTest::addColumn<QString>("kept");  // the first row's address afterwards, in the file too
    QTest::newRow("first start, built-in host") << false << "" << false << kInternetAddress
                                                << kInternetAddress;
    QTest::newRow("first start, typed host") << false << "127.0.0.8" << false
                                             << kInternetAddress << "127.0.0.8";
    QTest::newRow("running, host in force shown") << true << "" << false << "127.0.0.9"
                                                  << "127.0.0.9";
    QTest::newRow("running, typed host saved") << true << " 127.0.0.7 " << false << "127.0.0.9"
                                               << "127.0.0.7";
    QTest::newRow("running, cancel keeps the old host") << true << "127.0.0.7" << true
                                                        << "127.0.0.9" << "127.0.0.9";
}

// The Internet point's host is typed in the network environment dialog, checked as every
// address is, and written with the point table, so that the point settings' Cancel undoes it.
void TestSetting::internetHost()
{
    QFETCH(bool, configured);
    QFETCH(QString, typed);
    QFETCH(bool, cancel);
    QFETCH(QString, shown);
    QFETCH(QString, kept);
    UiFixture f;
    if (configured) {
        // No terminal, router or printer, so cmdUpdate later finds no device row to complain
        // about. The first start gets there by switching router and printer off.
        f.writeConfig(settingsFile(5, 0, 0, 1, 1, 1));
        f.program->start();
        click(control<QPushButton>(f.program->window<frmCUI>(), "cmdSet"));
    } else {
        f.program->start();
    }
    frmInitialize &d = f.program->window<frmInitialize>();
    if (!configured) {
        click(control<QRadioButton>(d, "optRTR_1"));
        click(control<QRadioButton>(d, "optPRT_1"));
    }
    QLineEdit *host = control<QLineEdit>(d, "txtInternet");
    QCOMPARE(host->text(), shown);
    // A text that is not an address is refused with a warning; the dialog stays.
    type(host, "example.org");
    // Pressed by key this time, so the refusal is also seen to work without the mouse.
    QTest::keyClick(control<QPushButton>(d, "cmdSetting"), Qt::Key_Space);
    QCOMPARE(f.boxes.shown.size(), 1);
    QCOMPARE(f.boxes.shown[0].text, QString("インターネットの確認先の入力形式が正しくありません。"
                                           "***.***.***.*** の形式で正しく入力してください。"));
    QVERIFY(!f.program->windows().exists(WindowId::Setting));
    // The refused text is still in the box, so a data row with nothing typed has to put the shown
    // host back first.
    type(host, typed.isEmpty() ? shown : typed);
    click(control<QPushButton>(d, "cmdSetting"));
    frmSetting &s = f.program->window<frmSetting>();
    click(control<QPushButton>(s, cancel ? "cmdCancel" : "cmdUpdate"));
    UiFixture::settle();
    QCOMPARE(f.program->state().strPoint[0][0], QString("インターネット"));
    QCOMPARE(f.program->state().strPoint[0][1], kept);
    QVERIFY(WorkDir::read("Environment.ini")
                .startsWith("\"インターネット\",\"" + kept.toUtf8() + "\",0,0\r\n"));
    // Passes probe it from now on.
    f.program->monitor().runPass();
    QVERIFY(f.prober.probed.contains(kept));
}


void TestSetting::firstStartWayOut_data()
{
    QTest::addColumn<QString>("how"); // Esc, the close box, or the tray's 終了
    QTest::addColumn<bool>("yes");
    for (const char *how : {"Esc", "close box", "tray", "tray over the network dialog"}) {
        // Four ways out with two answers each give eight rows. The const char pointer is stored as
        // a QString, which is what the column expects.
        QTest::addRow("%s, はい: quits, nothing written", how) << how << true;
        QTest::addRow("%s, いいえ: stays", how) << how << false;
    }
}

// At the first start the user may stop: one question, はい ends the run with nothing written,
// いいえ leaves the dialog as it was.
void TestSetting::firstStartWayOut()
{
    QFETCH(QString, how);
    QFETCH(bool, yes);
    UiFixture f;
    // In this case the question is raised over the first dialog. s then stays null, and the checks
    // on its name box are skipped.
    const bool overNetwork = how == "tray over the network dialog";
    frmSetting *s = nullptr;
    QWidget *dialog = nullptr;
    if (overNetwork) {
        f.program->start();
        dialog = &f.program->window<frmInitialize>();
    } else {
        s = &firstStart(f, 2, 0, 0, 0);
        dialog = s;
        // Gives the dialog some unsaved input, so that answering いいえ can be seen to lose nothing.
        type(s->txtPoint[2], "pc01");
    }
    QVERIFY(dialog->isVisible());
    // Taken once the dialog is open, so the later comparison covers just what quitting or staying
    // does to the folder.
    const auto before = folderSnapshot();
    TrayIcon *tray = f.program->alerts().tray();
    QVERIFY(tray);
    // The menu is never popped up here, so its signal is raised by hand before the item's state is
    // read.
    tray->menu()->aboutToShow();
    QVERIFY(tray->mnuTrayExit->isEnabled()); // also while the dialog has the commands off
    f.boxes.answers = {yes ? MsgAnswer::Yes : MsgAnswer::No};
    // Sent to the name box and not to the dialog: Esc has to work while the user is typing.
    if (how == "Esc")
        QTest::keyClick(s->txtPoint[2], Qt::Key_Escape);
    else if (how == "close box")
        s->close();
    else
        tray->mnuTrayExit->trigger();
    UiFixture::settle();
    QCOMPARE(f.boxes.shown.size(), 1);
    QCOMPARE(f.boxes.shown[0].text, QString("設定を中止して Quorvel を終了しますか？"));
    QCOMPARE(f.boxes.shown[0].buttons, MsgButtons::YesNo);
    // はい must end the run and いいえ must not, so one comparison covers both answers.
    QCOMPARE(f.program->run().finished(), yes);
    QCOMPARE(folderSnapshot(), before);
    QVERIFY(!QFileInfo::exists("Environment.ini") && !QFileInfo::exists("Quorvel.ini"));
    if (!yes) {
        QVERIFY(dialog->isVisible());
        if (s)
            QCOMPARE(s->txtPoint[2]->text(), QString("pc01"));
        // Nothing is probed as long as no configuration has been confirmed.
        QCOMPARE(f.prober.batches, 0);
    }
}

// 戻る at the first start: back to ネットワーク環境設定 with its choices as they were made,
// nothing written; going on from there opens the rows of the new choices.
void TestSetting::firstStartBack()
{
    UiFixture f;
    frmSetting &first = firstStart(f, 1, 0, 0, 1); // DHCP not in use: addresses typed
    QVERIFY(first.cmdBack->isVisible());
    QCOMPARE(first.cmdBack->text(), QString("戻る(&B)"));
    QVERIFY(!first.txtPoint[3]->isEnabled()); // one terminal
    // The environment dialog lives on behind the point settings, so this reference stays usable
    // after going back.
    frmInitialize &d = f.program->window<frmInitialize>();
    // Changed after the dialog was confirmed, so going back must keep the box's own text and not
    // reload an earlier one. The same host has to reach the file at the end.
    d.txtInternet->setText("127.0.0.8");
    const auto before = folderSnapshot();
    QTest::mouseClick(first.cmdBack, Qt::LeftButton);
    UiFixture::settle();
    QVERIFY(!f.program->windows().exists(WindowId::Setting));
    QVERIFY(d.isVisible());
    QVERIFY(d.optTerm[1]->isChecked());
    QVERIFY(d.optRTR[0]->isChecked());
    QVERIFY(d.optDHCP[1]->isChecked());
    QCOMPARE(d.txtInternet->text(), QString("127.0.0.8"));
    QCOMPARE(folderSnapshot(), before);
    QVERIFY(f.boxes.shown.isEmpty());
    QCOMPARE(f.prober.batches, 0);

    // Two terminals this time, by keys: the second row opens.
    click(d.optTerm[2]);
    // Return goes to the dialog itself, so it has to set off the dialog's default button.
    QTest::keyClick(&d, Qt::Key_Return); // 環境設定
    // Fetched anew, because the window behind first is gone once 戻る has been pressed.
    frmSetting &second = f.program->window<frmSetting>();
    QVERIFY(second.isVisible());
    QVERIFY(second.txtPoint[3]->isEnabled());
    QVERIFY(second.cmdBack->isVisible());
    // DHCP is still declined from the first round, so each of the four rows needs an address as
    // well as a name.
    fill(second, 2, "pc01", "127.0.0.2");
    fill(second, 3, "pc02", "127.0.0.3");
    fill(second, 4, "router", "127.0.0.4");
    fill(second, 5, "printer", "127.0.0.5");
    QTest::mouseClick(second.cmdUpdate, Qt::LeftButton);
    UiFixture::settle();
    QVERIFY2(f.boxes.shown.isEmpty(), qPrintable(f.boxes.texts().join('\n')));
    QCOMPARE(f.program->state().intConfigured, int16_t(1));
    QVERIFY(WorkDir::read("Environment.ini").startsWith("\"インターネット\",\"127.0.0.8\""));
    // Once configured, the dialog has キャンセル and no 戻る.
    frmSetting &later = reopen(f);
    // 戻る belongs to the first configuration only. From then on there is a saved state to return
    // to, and Cancel takes over.
    QVERIFY(!later.cmdBack->isVisible());
    QVERIFY(later.cmdCancel->isEnabled());
}

// Supplies main() with the application object the widgets need. The moc file has to be included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestSetting)
#include "tst_setting.moc"
