#include "ui/frmSetting.h"

#include "config/ModuleIPCheck.h"
#include "config/PointTableFile.h"
#include "config/SettingsFile.h"
#include "ui/Controls.h"
#include "ui/SystemColors.h"
#include "ui/WindowPlacement.h"
#include "ui/frmCUI.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quorvel
{

namespace
{

const QString kIncomplete = QStringLiteral("設定が未了です。設定しなおしてください。");
const QString kBadAddress = QStringLiteral(
    "IPアドレスの入力形式が正しくありません。***.***.***.*** の形式で正しく入力してください。");
const QString kQuote = QStringLiteral("接続端末名称とIPアドレスには「\"」（ダブルクォーテーション）"
                                      "を使用できません。入力しなおしてください。");

bool isAddressMarker(const QString &text)
{
    return text == kMarkerDhcp || text == kMarkerNotMonitoring || text == kMarkerUnknownHost;
}

} // namespace

frmSetting::frmSetting(Program &program) : Form(program, Id)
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
        control<QPushButton>(this, "cmdUpdate", 3600, 2160, 975, 495, QStringLiteral("設定"));
    cmdUpdate->setFont(uiFont(9.75));
    cmdCancel =
        control<QPushButton>(this, "cmdCancel", 4800, 2160, 975, 495, QStringLiteral("キャンセル"));
    cmdCancel->setFont(uiFont(9.75));
    order << cmdUpdate << cmdCancel;
    for (int i = 2; i <= 5; ++i)
        order << chkIPFix[i];
    for (qsizetype k = 0; k + 1 < order.size(); ++k)
        setTabOrder(order[k], order[k + 1]);

    connect(cmdUpdate, &QPushButton::clicked, this, &frmSetting::cmdUpdate_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSetting::cmdCancel_Click);
}

bool frmSetting::rowInUse(int row) const
{
    const PublicModule &s = m_program.state;
    switch (row) {
    case 2:
        return s.vntTermCount == 1 || s.vntTermCount == 2;
    case 3:
        return s.vntTermCount == 2;
    case 4:
        return s.vntRouter != 1;
    case 5:
        return s.vntPrinter != 1;
    }
    return false;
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

    PublicModule &s = m_program.state;
    m_before = s;
    if (s.intConfigured == 0) {
        cmdCancel->setEnabled(false);
        s.strPoint[0][0] = QStringLiteral("インターネット");
        s.strPoint[0][1] = QString::fromLatin1(kInternetAddress);
        s.intPoint[0][0] = 0;
        s.intPoint[0][1] = 0;
        s.strPoint[1][0] = QStringLiteral("ループバック");
        s.strPoint[1][1] = QString::fromLatin1(kLoopbackAddress);
        s.intPoint[1][0] = 0;
        s.intPoint[1][1] = 1;
    }
    for (int i = 2; i <= 5; ++i) {
        const int16_t role = i <= 3 ? 2 : int16_t(i - 1);
        const bool fresh = s.strPoint[i][0] == kMarkerUnused || s.intConfigured == 0;
        bool ticked = false;
        if (!rowInUse(i)) {
            s.strPoint[i][0] = kMarkerUnused;
            s.strPoint[i][1] = kMarkerNotMonitoring;
            s.intPoint[i][0] = 0;
            setBox(txtPoint[i], false);
            setBox(txtIPAddress[i], false);
            chkIPFix[i]->setEnabled(false);
        } else if (s.intDHCP != 0) {
            if (fresh)
                s.strPoint[i][0] = s.strPoint[i][1] = QString();
            s.intPoint[i][0] = 0;
            setBox(txtPoint[i], true);
            setBox(txtIPAddress[i], true);
            chkIPFix[i]->setEnabled(false);
        } else {
            // An address the user had fixed keeps its flag 0 and reopens ticked.
            ticked = !fresh && m_before.intPoint[i][0] == 0 && !isAddressMarker(s.strPoint[i][1]);
            if (fresh) {
                s.strPoint[i][0].clear();
                s.strPoint[i][1] = kMarkerDhcp;
            }
            s.intPoint[i][0] = ticked ? 0 : 1;
            setBox(txtPoint[i], true);
            setBox(txtIPAddress[i], ticked);
            chkIPFix[i]->setEnabled(true);
        }
        s.intPoint[i][1] = role;
        chkIPFix[i]->setChecked(ticked);
    }
    for (int i = 2; i <= 5; ++i) {
        txtPoint[i]->setText(s.strPoint[i][0]);
        txtIPAddress[i]->setText(s.strPoint[i][1]);
    }
    txtPoint[2]->setFocus();
}

void frmSetting::chkIPFix_Click(int index)
{
    PublicModule &s = m_program.state;
    if (chkIPFix[index]->isChecked()) {
        s.intPoint[index][0] = 0;
        txtIPAddress[index]->clear();
        setBox(txtIPAddress[index], true);
    } else {
        s.intPoint[index][0] = 1;
        txtIPAddress[index]->setText(kMarkerDhcp);
        setBox(txtIPAddress[index], false);
    }
}

bool frmSetting::warn(const QString &text)
{
    m_program.ask(this, text, QStringLiteral("警告"), MsgButtons::Ok, MsgIcon::Exclamation);
    afterWarning();
    return false;
}

void frmSetting::afterWarning()
{
    cmdUpdate->setEnabled(true);
    cmdCancel->setEnabled(m_program.state.intConfigured == 1);
}

void frmSetting::cmdUpdate_Click()
{
    cmdUpdate->setEnabled(false);
    cmdCancel->setEnabled(false);
    PublicModule &s = m_program.state;
    for (int i = 2; i <= 5; ++i) {
        if (!rowInUse(i))
            continue;
        if (txtPoint[i]->text().isEmpty() ||
            (s.intDHCP != 0 && txtIPAddress[i]->text().isEmpty())) {
            warn(kIncomplete);
            return;
        }
    }
    for (int i = 2; i <= 5; ++i) {
        if (txtPoint[i]->text().contains(u'"') || txtIPAddress[i]->text().contains(u'"')) {
            warn(kQuote);
            return;
        }
    }
    for (int i = 2; i <= 5; ++i) {
        const QString address = txtIPAddress[i]->text();
        if (!isAddressMarker(address) && CheckIPFormat(address) == 0) {
            warn(kBadAddress);
            return;
        }
    }
    for (int i = 2; i <= 5; ++i) {
        s.strPoint[i][0] = txtPoint[i]->text();
        s.strPoint[i][1] = txtIPAddress[i]->text();
    }
    if (!save())
        return;
    unloadForm();
}

// Writes both files. On failure the error is shown and the input stays; at the first
// configuration, where Cancel is not available, the user may also quit without saving.
bool frmSetting::save()
{
    for (;;) {
        FileResult r = SavePointTable(m_program.state);
        if (r)
            r = SaveSettings(m_program.state, m_program.cuiGeometry(), m_program.guiGeometry());
        if (r)
            return true;
        if (m_program.state.intConfigured == 1) {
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
            m_program.quit(0);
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
    PublicModule &s = m_program.state;
    // The point table as it was before this dialog changed it, also in its file (timed
    // passes may have saved the dialog's provisional rows meanwhile).
    for (int i = 0; i < kPointRows; ++i) {
        for (int k = 0; k < 2; ++k) {
            s.strPoint[i][k] = m_before.strPoint[i][k];
            s.intPoint[i][k] = m_before.intPoint[i][k];
        }
    }
    if (FileResult r = SavePointTable(s); !r)
        m_program.report(QStringLiteral("save:") + kPointTableFileName, r.error);
    // The settings as last saved, the environment choices included.
    // A file that cannot be read leaves the settings in memory as they were before the
    // dialog opened (the dialog itself changes none of them).
    if (FileResult r = LoadSettings(s, false); !r)
        m_program.ask(this, r.error, QStringLiteral("Quorvel"), MsgButtons::Ok, MsgIcon::Critical);
    unloadForm();
}

void frmSetting::unloadForEnd()
{
    m_forEnd = true;
    unloadForm();
}

void frmSetting::Form_Unload()
{
    if (m_forEnd || m_program.ending())
        return;
    PublicModule &s = m_program.state;
    frmCUI &cui = m_program.cui();
    cui.refreshRows();
    for (int i = 0; i < 6; ++i)
        cui.lblStatus[i]->show();
    if (s.intConfigured == 0)
        cui.setTimerPeriod(s.intInterval * 1000);
    s.intConfigured = 1;
    if (s.intDHCP == 0)
        m_program.resolveNames();
    m_program.showView(s.intViewMode != 0);
    m_program.runPass();
    m_program.setViewCommandsEnabled(true);
}

} // namespace quorvel
