#include "FileOverride.h"
#include "UiFixture.h"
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

const QString kIncomplete = "設定が未了です。設定しなおしてください。";
const QString kBadAddress =
    "IPアドレスの入力形式が正しくありません。***.***.***.*** の形式で正しく入力してください。";

// Opens the point settings dialog at the first start with the given environment.
frmSetting &firstStart(UiFixture &f, int terms, int router, int printer, int dhcp)
{
    f.program->start();
    frmInitialize &d = f.program->initialize();
    d.optTerm[terms]->click();
    d.optRTR[router]->click();
    d.optPRT[printer]->click();
    d.optDHCP[dhcp]->click();
    d.cmdSetting->click();
    return f.program->setting();
}

// Opens it again from the running text view.
frmSetting &reopen(UiFixture &f)
{
    f.program->cui().cmdSet->click();
    f.program->initialize().cmdSetting->click();
    return f.program->setting();
}

void fill(frmSetting &s, int row, const QString &name, const QString &address = QString())
{
    s.txtPoint[row]->setText(name);
    if (!address.isNull())
        s.txtIPAddress[row]->setText(address);
}

} // namespace

class TestSetting : public QObject
{
    Q_OBJECT
private slots:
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
    void cancelRestoresTableAndFile();
    void cancelRestoresEnvironmentChoices();
    void laterConfirmKeepsTimerPeriod();
    void failedSaveLeavesWayOut();
    void failedSaveAtFirstConfiguration_data();
    void failedSaveAtFirstConfiguration();
};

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
    QCOMPARE(s.findChild<QPushButton *>("cmdUpdate")->text(), QString("設定"));
    QCOMPARE(s.cmdCancel->font().pointSizeF(), 9.75);
    s.close(); // the close box is refused
    QVERIFY(f.program->exists(WindowId::Setting));
}

void TestSetting::firstStartRows_data()
{
    QTest::addColumn<int>("terms");
    QTest::addColumn<int>("dhcp");
    QTest::addColumn<QStringList>("rows"); // per row 2-5: name|address|nameOn|addressOn|checkOn
    QTest::newRow("DHCP, all devices")
        << 2 << 0
        << QStringList{"|DHCPにより割り当て|1|0|1", "|DHCPにより割り当て|1|0|1",
                       "|DHCPにより割り当て|1|0|1", "|DHCPにより割り当て|1|0|1"};
    QTest::newRow("fixed addresses, all devices")
        << 2 << 1 << QStringList{"||1|1|0", "||1|1|0", "||1|1|0", "||1|1|0"};
    QTest::newRow("one terminal, DHCP")
        << 1 << 0
        << QStringList{"|DHCPにより割り当て|1|0|1", "未使用|Not Monitoring|0|0|0",
                       "|DHCPにより割り当て|1|0|1", "|DHCPにより割り当て|1|0|1"};
}

void TestSetting::firstStartRows()
{
    QFETCH(int, terms);
    QFETCH(int, dhcp);
    QFETCH(QStringList, rows);
    UiFixture f;
    frmSetting &s = firstStart(f, terms, 0, 0, dhcp);
    const PublicModule &st = f.program->state;
    for (int i = 2; i <= 5; ++i) {
        const QStringList want = rows[i - 2].split('|');
        QCOMPARE(s.txtPoint[i]->text(), want[0]);
        QCOMPARE(s.txtIPAddress[i]->text(), want[1]);
        QCOMPARE(s.txtPoint[i]->isEnabled(), want[2] == "1");
        QCOMPARE(s.txtIPAddress[i]->isEnabled(), want[3] == "1");
        QCOMPARE(s.chkIPFix[i]->isEnabled(), want[4] == "1");
        QVERIFY(!s.chkIPFix[i]->isChecked());
        // Written into the shared table at once.
        QCOMPARE(st.strPoint[i][1], want[1]);
        QCOMPARE(int(st.intPoint[i][0]), want[4] == "1" ? 1 : 0);
        QCOMPARE(int(st.intPoint[i][1]), i <= 3 ? 2 : i - 1);
        const QColor base = s.txtIPAddress[i]->palette().color(QPalette::Base);
        QCOMPARE(base, want[3] == "1" ? windowColor() : menuColor());
    }
    QVERIFY(!s.cmdCancel->isEnabled());
    QVERIFY(s.cmdUpdate->isEnabled());
    QCOMPARE(st.strPoint[0][0], QString("インターネット"));
    QCOMPARE(st.strPoint[0][1], QString(kInternetAddress));
    QCOMPARE(st.strPoint[1][1], QString("127.0.0.1"));
    QVERIFY(!f.program->cui().cmdSet->isEnabled()); // view commands off while open
}

void TestSetting::noDevicesSetsAtOnce()
{
    UiFixture f;
    frmSetting &s = firstStart(f, 0, 1, 1, 0);
    s.cmdUpdate->click();
    UiFixture::settle();
    QVERIFY(f.boxes.shown.isEmpty());
    QVERIFY(!f.program->exists(WindowId::Setting));
    const QByteArray table = WorkDir::read("Environment.ini");
    QCOMPARE(table.count("\"未使用\",\"Not Monitoring\",0,"), 4);
    QVERIFY(WorkDir::read("Quorvel.ini").startsWith("60,0,0,1,1,0,1,128\r\n"));
}

void TestSetting::warnings_data()
{
    QTest::addColumn<int>("dhcp");
    QTest::addColumn<QStringList>("input"); // per row 2-5: name|address|tick ("" keeps)
    QTest::addColumn<QString>("warning");   // empty: accepted
    const QString ok = QString();
    QTest::newRow("empty name, DHCP") << 0 << QStringList{"|", "b|", "c|", "d|"} << kIncomplete;
    QTest::newRow("empty name, fixed")
        << 1 << QStringList{"a|192.0.2.1", "|1.1.1.2", "c|1.1.1.3", "d|1.1.1.4"} << kIncomplete;
    QTest::newRow("empty address, fixed")
        << 1 << QStringList{"a|192.0.2.1", "b|", "c|1.1.1.3", "d|1.1.1.4"} << kIncomplete;
    QTest::newRow("empty address, DHCP, box ticked")
        << 0 << QStringList{"a||tick", "b|", "c|", "d|"} << kBadAddress;
    QTest::newRow("blank-only name counts as filled")
        << 0 << QStringList{" |", "b|", "c|", "d|"} << ok;
    QTest::newRow("incomplete before format")
        << 1 << QStringList{"a|1.2.3", "b|1.1.1.2", "|1.1.1.3", "d|1.1.1.4"} << kIncomplete;
    QTest::newRow("three parts") << 1
                                 << QStringList{"a|1.2.3", "b|1.1.1.2", "c|1.1.1.3", "d|1.1.1.4"}
                                 << kBadAddress;
    QTest::newRow("Unknown Host passes")
        << 1 << QStringList{"a|Unknown Host", "b|1.1.1.2", "c|1.1.1.3", "d|1.1.1.4"} << ok;
    QTest::newRow("unknown host in lower case")
        << 1 << QStringList{"a|unknown host", "b|1.1.1.2", "c|1.1.1.3", "d|1.1.1.4"} << kBadAddress;
    QTest::newRow("double quote in a name")
        << 0 << QStringList{"pc\"01|", "b|", "c|", "d|"} << "ダブルクォーテーション";
    QTest::newRow("double quote before the address form")
        << 1 << QStringList{"a|1.2.3", "b\"|1.1.1.2", "c|1.1.1.3", "d|1.1.1.4"}
        << "ダブルクォーテーション";
    QTest::newRow("blanks and plus stored as typed")
        << 1 << QStringList{"a| 1.2.3.4 ", "b|+10.0.0.1", "c|1.1.1.3", "d|1.1.1.4"} << ok;
}

void TestSetting::warnings()
{
    QFETCH(int, dhcp);
    QFETCH(QStringList, input);
    QFETCH(QString, warning);
    UiFixture f;
    frmSetting &s = firstStart(f, 2, 0, 0, dhcp);
    for (int i = 2; i <= 5; ++i) {
        const QStringList cell = input[i - 2].split('|');
        if (cell.value(2) == "tick")
            s.chkIPFix[i]->click();
        fill(s, i, cell[0], dhcp == 0 && cell.value(2) != "tick" ? QString() : cell[1]);
    }
    s.cmdUpdate->click();
    UiFixture::settle();
    if (warning.isEmpty()) {
        QVERIFY2(f.boxes.shown.isEmpty(), qPrintable(f.boxes.texts().join('\n')));
        QVERIFY(!f.program->exists(WindowId::Setting));
        for (int i = 2; i <= 5; ++i) {
            const QStringList cell = input[i - 2].split('|');
            QCOMPARE(f.program->state.strPoint[i][0], cell[0]);
            if (dhcp != 0)
                QCOMPARE(f.program->state.strPoint[i][1], cell[1]);
        }
        QVERIFY(QFile::exists("Environment.ini"));
        return;
    }
    QCOMPARE(f.boxes.shown.size(), 1);
    QVERIFY2(f.boxes.shown[0].text.contains(warning), qPrintable(f.boxes.shown[0].text));
    QCOMPARE(f.boxes.shown[0].title, QString("警告"));
    QCOMPARE(f.boxes.shown[0].icon, MsgIcon::Exclamation);
    QVERIFY(f.program->exists(WindowId::Setting));
    QVERIFY(s.cmdUpdate->isEnabled());
    QVERIFY(!s.cmdCancel->isEnabled()); // first configuration: still no way back
    QVERIFY(!QFile::exists("Environment.ini"));
    QVERIFY(!QFile::exists("Quorvel.ini"));
    QVERIFY(f.program->state.strPoint[2][0].isEmpty()); // nothing stored
}

void TestSetting::firstConfigurationStartsMonitoring()
{
    UiFixture f;
    frmSetting &s = firstStart(f, 1, 1, 1, 1);
    fill(s, 2, "pc01", "127.0.0.2");
    QCOMPARE(f.program->cui().timerPeriod(), 0);
    s.cmdUpdate->click();
    UiFixture::settle();
    frmCUI &v = f.program->cui();
    QVERIFY(v.isVisible());
    QCOMPARE(v.timerPeriod(), 60000);
    QCOMPARE(f.prober.batches, 1);
    QCOMPARE(v.lblStatus[2]->text(), QString("接続確認"));
    QCOMPARE(v.lblPoint[2]->text(), QString("pc01"));
    QVERIFY(v.lblPoint[5]->isVisible());
    QVERIFY(v.cmdSet->isEnabled());
    QCOMPARE(f.program->state.intConfigured, int16_t(1));
    QCOMPARE(WorkDir::read("Environment.ini"),
             QByteArray("\"インターネット\",\"") + kInternetAddress +
                 "\",0,0\r\n\"ループバック\",\"127.0.0.1\",0,1\r\n\"pc01\",\"127.0.0.2\",0,2\r\n"
                 "\"未使用\",\"Not Monitoring\",0,2\r\n\"未使用\",\"Not Monitoring\",0,3\r\n"
                 "\"未使用\",\"Not Monitoring\",0,4\r\n");
}

void TestSetting::fixedAddressSurvivesReopening()
{
    UiFixture f;
    f.writeConfig(
        settingsFile(5, 0, 2, 0, 0, 0),
        pointTableFile({"\"pc01\",\"127.0.0.2\",0,2", "\"pc02\",\"127.0.0.3\",1,2",
                        "\"router\",\"127.0.0.4\",0,3", "\"printer\",\"Unknown Host\",0,4"}));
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
    QCOMPARE(f.program->state.intPoint[2][0], int16_t(0));
    QCOMPARE(f.program->state.strPoint[2][1], QString("127.0.0.2"));
    QCOMPARE(f.program->state.intPoint[3][0], int16_t(1));
    QVERIFY(WorkDir::read("Environment.ini").contains("\"pc01\",\"127.0.0.2\",0,2\r\n"));
}

void TestSetting::environmentFromDhcpToFixedKeepsAddress()
{
    UiFixture f;
    f.writeConfig(
        settingsFile(5, 0, 2, 0, 0, 0),
        pointTableFile({"\"pc01\",\"127.0.0.2\",1,2", "\"pc02\",\"Unknown Host\",1,2",
                        "\"router\",\"127.0.0.4\",1,3", "\"printer\",\"127.0.0.5\",1,4"}));
    f.resolver.table = {
        {"pc01", {"127.0.0.2"}}, {"router", {"127.0.0.4"}}, {"printer", {"127.0.0.5"}}};
    f.program->start();
    f.program->cui().cmdSet->click();
    f.program->initialize().optDHCP[1]->click();
    f.program->initialize().cmdSetting->click();
    frmSetting &s = f.program->setting();
    QVERIFY(s.txtIPAddress[2]->isEnabled());
    QCOMPARE(s.txtIPAddress[2]->text(), QString("127.0.0.2"));
    QCOMPARE(s.txtIPAddress[3]->text(), QString("Unknown Host"));
    s.cmdUpdate->click(); // "Unknown Host" passes unchanged
    UiFixture::settle();
    QVERIFY(f.boxes.shown.isEmpty());
    QCOMPARE(f.program->state.intPoint[2][0], int16_t(0));
}

void TestSetting::tickThenUntickLosesAddress()
{
    UiFixture f;
    frmSetting &s = firstStart(f, 2, 0, 0, 0);
    s.chkIPFix[4]->click();
    QCOMPARE(s.txtIPAddress[4]->text(), QString());
    QVERIFY(s.txtIPAddress[4]->isEnabled());
    QCOMPARE(f.program->state.intPoint[4][0], int16_t(0));
    s.txtIPAddress[4]->setText("10.0.0.4");
    s.chkIPFix[4]->click();
    QCOMPARE(s.txtIPAddress[4]->text(), QString("DHCPにより割り当て"));
    QVERIFY(!s.txtIPAddress[4]->isEnabled());
    QCOMPARE(f.program->state.intPoint[4][0], int16_t(1));
}

void TestSetting::cancelRestoresTableAndFile()
{
    UiFixture f;
    const QByteArray table =
        pointTableFile({"\"pc01\",\"127.0.0.2\",1,2", "\"pc02\",\"127.0.0.3\",0,2",
                        "\"router\",\"127.0.0.4\",0,3", "\"printer\",\"127.0.0.5\",0,4"});
    f.writeConfig(settingsFile(5, 0, 2, 0, 0, 0), table);
    f.resolver.table.insert("pc01", {"127.0.0.2"});
    f.program->start();
    QCOMPARE(WorkDir::read("Environment.ini"), table);
    f.program->cui().cmdSet->click();
    f.program->initialize().optTerm[1]->click(); // row 3 becomes "not in use"
    f.program->initialize().cmdSetting->click();
    frmSetting &s = f.program->setting();
    // Timed passes during the dialog save its provisional rows.
    f.program->cui().TimerToCheck_Timer();
    f.program->cui().TimerToCheck_Timer();
    QVERIFY(WorkDir::read("Environment.ini") != table);
    s.cmdCancel->click();
    UiFixture::settle();
    QCOMPARE(f.boxes.shown.size(), 1);
    QCOMPARE(f.boxes.shown[0].text, QString("設定を変更せずに終了します。"));
    QCOMPARE(f.boxes.shown[0].title, QString("確認"));
    QCOMPARE(WorkDir::read("Environment.ini"), table);
    QCOMPARE(f.program->state.intPoint[3][0], int16_t(0));
    QCOMPARE(f.program->state.strPoint[3][1], QString("127.0.0.3"));
    QVERIFY(f.program->cui().isVisible());
    QCOMPARE(f.program->cui().timerPeriod(), 5000);
}

void TestSetting::cancelRestoresEnvironmentChoices()
{
    UiFixture f;
    f.writeConfig(settingsFile(5, 0, 2, 0, 0, 1));
    f.program->start();
    f.program->cui().cmdSet->click();
    frmInitialize &d = f.program->initialize();
    d.optTerm[0]->click();
    d.optPRT[1]->click();
    d.optDHCP[0]->click();
    d.cmdSetting->click();
    f.program->setting().cmdCancel->click();
    UiFixture::settle();
    QCOMPARE(f.program->state.vntTermCount, 2);
    QCOMPARE(f.program->state.vntPrinter, 0);
    QCOMPARE(f.program->state.intDHCP, int16_t(1));
    QCOMPARE(f.program->state.strPoint[2][0], QString("pc01"));
}

void TestSetting::laterConfirmKeepsTimerPeriod()
{
    UiFixture f;
    f.writeConfig(settingsFile(9));
    f.program->start();
    f.program->state.intInterval = 30; // changed since the timer was set
    frmSetting &s = reopen(f);
    s.cmdUpdate->click();
    UiFixture::settle();
    QCOMPARE(f.program->cui().timerPeriod(), 9000);
    const int batches = f.prober.batches;
    reopen(f).cmdCancel->click();
    UiFixture::settle();
    QCOMPARE(f.program->cui().timerPeriod(), 9000);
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
        FileOverrideOff off;
        s.cmdUpdate->click();
    }
    f.dir.setReadOnly(false);
    UiFixture::settle();
    QCOMPARE(f.boxes.shown.size(), 1);
    QVERIFY(f.boxes.shown[0].text.contains("Environment.ini"));
    QVERIFY(f.program->exists(WindowId::Setting));
    QVERIFY(s.cmdUpdate->isEnabled());
    QVERIFY(s.cmdCancel->isEnabled());
    QCOMPARE(s.txtPoint[2]->text(), QString("renamed"));
    QCOMPARE(WorkDir::read("Environment.ini"), pointTableFile());
    s.cmdUpdate->click(); // the folder is writable again
    UiFixture::settle();
    QVERIFY(!f.program->exists(WindowId::Setting));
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
    QDir().mkdir("Environment.ini"); // cannot be written
    f.boxes.answers = {retry ? MsgAnswer::Ok : MsgAnswer::Cancel};
    if (retry)
        f.boxes.onShow = [] { QDir().rmdir("Environment.ini"); };
    s.cmdUpdate->click();
    UiFixture::settle();
    QCOMPARE(f.boxes.shown.size(), 1);
    QCOMPARE(f.boxes.shown[0].buttons, MsgButtons::OkCancel);
    if (retry) {
        QVERIFY(QFileInfo("Environment.ini").isFile());
        QVERIFY(f.program->cui().isVisible());
    } else {
        QVERIFY(f.program->finished());
        QVERIFY(!QFile::exists("Quorvel.ini"));
    }
}

QTEST_MAIN(TestSetting)
#include "tst_setting.moc"
