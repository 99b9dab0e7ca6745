#include "ui/frmSetting.h"

#include "config/PointRows.h"
#include "config/PointTableFile.h"
#include "config/SettingsFile.h"
#include "ui/Alerts.h"
#include "ui/Controls.h"
#include "ui/DialogKeys.h"
#include "ui/Mnemonic.h"
#include "ui/SystemColors.h"
#include "ui/WindowPlacement.h"
#include "ui/frmCUI.h"
#include "ui/frmGUI.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quorvel
{

frmSetting::frmSetting(WindowHost &program) : Form(program, Id)
{
    setObjectName(QStringLiteral("frmSetting"));
    setWindowTitle(QStringLiteral("監視ポイント設定"));
    setWindowFlags(fixedWindowFlags(false));
    setFont(uiFont(9));
    setFixedSize(px(6270), px(2820));

    lblName = control<QLabel>(this, indexed("lblName", 0), 1920, 240, 1335, 255,
                              QStringLiteral("接続端末名称"));
    lblIPAddress =
        control<QLabel>(this, "lblIPAddress", 3480, 240, 975, 255, QStringLiteral("IPアドレス"));
    lblIPFix =
        control<QLabel>(this, "lblIPFix", 4680, 240, 1335, 255, QStringLiteral("IPアドレス固定"));
    lblIPFix->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QList<QWidget *> order;
    for (int i = 2; i <= 5; ++i) {
        const double top = 600 + 360 * (i - 2);
        // The row captions and address boxes are wider than their 1455 and 1695 twips:
        // "ネットワークプリンタ" and "DHCPにより割り当て" need the room in a Japanese face.
        lblPoint[i] =
            control<QLabel>(this, indexed("lblPoint", i), 240, top, 1575, 255, roleCaption(i));
        txtPoint[i] = control<QLineEdit>(this, indexed("txtPoint", i), 1920, top, 1455, 285);
        txtIPAddress[i] =
            control<QLineEdit>(this, indexed("txtIPAddress", i), 3480, top, 1755, 285);
        chkIPFix[i] =
            control<QCheckBox>(this, indexed("chkIPFix", i), 5520, top, 255, 255, QString());
        chkIPFix[i]->setFont(uiFont(9.75));
        order << txtPoint[i] << txtIPAddress[i];
        const int index = i;
        connect(chkIPFix[i], &QCheckBox::clicked, this, [this, index] { chkIPFix_Click(index); });
    }
    cmdUpdate =
        control<QPushButton>(this, "cmdUpdate", 3600, 2160, 975, 495, withKey(QStringLiteral("設定"), 'S'));
    cmdUpdate->setFont(uiFont(9.75));
    // Wide enough for the caption with its Alt key, 「キャンセル(C)」.
    cmdCancel =
        control<QPushButton>(this, "cmdCancel", 4800, 2160, 1215, 495, withKey(QStringLiteral("キャンセル"), 'C'));
    cmdCancel->setFont(uiFont(9.75));
    cmdBack = control<QPushButton>(this, "cmdBack", 2400, 2160, 975, 495,
                                  withKey(QStringLiteral("戻る"), 'B'));
    cmdBack->setFont(uiFont(9.75));
    cmdBack->hide();
    order << cmdBack << cmdUpdate << cmdCancel;
    for (int i = 2; i <= 5; ++i)
        order << chkIPFix[i];
    for (qsizetype k = 0; k + 1 < order.size(); ++k)
        setTabOrder(order[k], order[k + 1]);

    useDialogKeys(this, cmdUpdate, cmdCancel);
    connect(cmdUpdate, &QPushButton::clicked, this, &frmSetting::cmdUpdate_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSetting::cmdCancel_Click);
    connect(cmdBack, &QPushButton::clicked, this, &frmSetting::cmdBack_Click);
}

void frmSetting::setBox(QLineEdit *box, bool enabled)
{
    box->setEnabled(enabled);
    QPalette p = box->palette();
    const QColor c = enabled ? windowColor() : menuColor();
    p.setColor(QPalette::Active, QPalette::Base, c);
    p.setColor(QPalette::Inactive, QPalette::Base, c);
    p.setColor(QPalette::Disabled, QPalette::Base, c);
    box->setPalette(p);
}

void frmSetting::Form_Load()
{
    centreWhenShown();
    cmdUpdate->setEnabled(true);
    cmdCancel->setEnabled(true);
    m_program.setViewCommandsEnabled(false);

    PublicModule &s = m_program.state();
    m_before = s;
    if (s.intConfigured == 0) {
        cmdCancel->setEnabled(false);
        setBuiltInPoints(s);
    }
    cmdBack->setVisible(s.intConfigured == 0);
    cmdBack->setEnabled(true);
    for (int i = kFirstDeviceRow; i <= kLastDeviceRow; ++i) {
        const PointRowView row = openPointRow(s, i);
        setBox(txtPoint[i], row.nameEnabled);
        setBox(txtIPAddress[i], row.addressEnabled);
        chkIPFix[i]->setEnabled(row.tickEnabled);
        chkIPFix[i]->setChecked(row.ticked);
    }
    for (int i = kFirstDeviceRow; i <= kLastDeviceRow; ++i) {
        txtPoint[i]->setText(s.strPoint[i][0]);
        txtIPAddress[i]->setText(s.strPoint[i][1]);
    }
    txtPoint[2]->setFocus();
}

void frmSetting::chkIPFix_Click(int index)
{
    const bool fixed = chkIPFix[index]->isChecked();
    txtIPAddress[index]->setText(setAddressFixed(m_program.state(), index, fixed));
    setBox(txtIPAddress[index], fixed);
}

void frmSetting::warn(const QString &text)
{
    m_program.ask(this, text, QStringLiteral("警告"), MsgButtons::Ok, MsgIcon::Exclamation);
    afterWarning();
}

void frmSetting::afterWarning()
{
    cmdUpdate->setEnabled(true);
    cmdBack->setEnabled(true);
    cmdCancel->setEnabled(m_program.state().intConfigured == 1);
}

DeviceEntries frmSetting::entries() const
{
    DeviceEntries e;
    for (int i = kFirstDeviceRow; i <= kLastDeviceRow; ++i)
        e[size_t(i - kFirstDeviceRow)] = {txtPoint[i]->text(), txtIPAddress[i]->text()};
    return e;
}

void frmSetting::cmdUpdate_Click()
{
    cmdUpdate->setEnabled(false);
    cmdBack->setEnabled(false);
    cmdCancel->setEnabled(false);
    const DeviceEntries typed = entries();
    if (const QString warning = checkDeviceEntries(m_program.state(), typed); !warning.isEmpty()) {
        warn(warning);
        return;
    }
    storeDeviceEntries(m_program.state(), typed);
    if (!internetHost.isEmpty())
        m_program.state().strPoint[0][1] = internetHost;
    if (!save())
        return;
    m_program.alerts().policy().rowsSaved(m_before, m_program.state(),
                                          m_program.monitor().passRunning());
    unloadForm();
}

// Writes both files. On failure the error is shown and the input stays; at the first
// configuration, where Cancel is not available, the user may also quit without saving.
bool frmSetting::save()
{
    for (;;) {
        FileResult r = SavePointTable(m_program.state());
        if (r)
            r = SaveSettings(m_program.state(), m_program.window<frmCUI>().outerGeometry(),
                             m_program.window<frmGUI>().outerGeometry());
        if (r)
            return true;
        if (m_program.state().intConfigured == 1) {
            m_program.ask(this, r.error, QStringLiteral("Quorvel"), MsgButtons::Ok,
                          MsgIcon::Critical);
            afterWarning();
            return false;
        }
        const QString question =
            r.error +
            QStringLiteral(
                "\n\nOKでもう一度保存します。キャンセルで保存せずにQuorvelを終了します。");
        if (m_program.ask(this, question, QStringLiteral("Quorvel"), MsgButtons::OkCancel,
                          MsgIcon::Critical) == MsgAnswer::Cancel) {
            afterWarning();
            m_program.run().quit(0);
            return false;
        }
    }
}

void frmSetting::cmdCancel_Click()
{
    cmdUpdate->setEnabled(false);
    cmdCancel->setEnabled(false);
    m_program.ask(this, QStringLiteral("設定を変更せずに終了します。"), QStringLiteral("確認"),
                  MsgButtons::Ok, MsgIcon::Exclamation);
    if (m_program.ending())
        return; // the run was ended while the notice was open: nothing is written
    PublicModule &s = m_program.state();
    // The point table as it was before this dialog changed it, also in its file (timed
    // passes may have saved the dialog's provisional rows meanwhile).
    copyPointTable(m_before, s);
    if (FileResult r = SavePointTable(s); !r)
        m_program.report(Trouble::SavePointTable, r.error);
    // The settings as last saved, the environment choices included.
    // A file that cannot be read leaves the settings in memory as they were before the
    // dialog opened (the dialog itself changes none of them).
    if (FileResult r = LoadSettings(s, false); !r)
        m_program.ask(this, r.error, QStringLiteral("Quorvel"), MsgButtons::Ok, MsgIcon::Critical);
    unloadForm();
}

void frmSetting::cmdBack_Click()
{
    if (m_program.state().intConfigured != 0 || m_program.ending())
        return;
    // The rows as they were before this dialog; the environment choices stay as chosen.
    copyPointTable(m_before, m_program.state());
    m_back = true;
    unloadForm();
}

void frmSetting::closeRefused()
{
    if (m_program.firstStartUnfinished())
        m_program.askQuitFirstStart(this);
}

void frmSetting::keyPressEvent(QKeyEvent *event)
{
    // Esc presses キャンセル where it can be pressed (the dialog keys); at the first start,
    // where it cannot, it asks whether to quit.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        m_program.firstStartUnfinished()) {
        m_program.askQuitFirstStart(this);
        return;
    }
    Form::keyPressEvent(event);
}

void frmSetting::Form_Unload()
{
    if (m_back) {
        m_program.setViewCommandsEnabled(true);
        m_program.showInitialize();
        return;
    }
    m_program.pointSettingsSaved();
}

} // namespace quorvel
