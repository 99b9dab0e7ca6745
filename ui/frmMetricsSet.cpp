#include "ui/frmMetricsSet.h"

#include "metrics/ListenAddress.h"
#include "metrics/ListenConsent.h"
#include "ui/Alerts.h"
#include "ui/Controls.h"
#include "ui/DialogKeys.h"
#include "ui/Mnemonic.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quorvel
{

frmMetricsSet::frmMetricsSet(WindowHost &program) : Form(program, WindowId::MetricsSet)
{
    setObjectName(QStringLiteral("frmMetricsSet"));
    setWindowTitle(QStringLiteral("メトリクス設定"));
    setWindowFlags(fixedWindowFlags(false));
    setFont(uiFont(9.75));
    setFixedSize(px(5160), px(3720));
    chkServe = control<QCheckBox>(this, "chkServe", 240, 240, 4680, 315,
                                  QStringLiteral("Prometheus 用のメトリクスを提供する"));
    lblListen = control<QLabel>(this, "lblListen", 480, 720, 1695, 255,
                                QStringLiteral("待ち受けアドレス"));
    lblListen->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtListen = control<QLineEdit>(this, "txtListen", 2280, 660, 2640, 375);
    txtListen->setMaxLength(64);
    lblAllow = control<QLabel>(this, "lblAllow", 240, 1200, 1935, 255,
                               QStringLiteral("読めるネットワーク"));
    lblAllow->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtAllow = control<QLineEdit>(this, "txtAllow", 2280, 1140, 2640, 375);
    txtAllow->setMaxLength(256);
    txtAllow->setPlaceholderText(QStringLiteral("例：192.168.1.0/24（空欄はすべて）"));
    lblNote = control<QLabel>(
        this, "lblNote", 480, 1680, 4440, 1020,
        QStringLiteral("127.0.0.1 のようなループバックのアドレスでは、このコンピューターからだけ"
                       "読めます。ほかのアドレスでは、読めるネットワークの誰もが読めます。"));
    lblNote->setWordWrap(true);
    lblNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    cmdUpdate =
        control<QPushButton>(this, "cmdUpdate", 1320, 2880, 1215, 375, withKey(QStringLiteral("更新"), 'U'));
    // Wide enough for the caption with its Alt key, 「キャンセル(C)」.
    cmdCancel =
        control<QPushButton>(this, "cmdCancel", 2760, 2880, 1215, 375, withKey(QStringLiteral("キャンセル"), 'C'));
    cmdUpdate->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);
    setTabOrder(chkServe, txtListen);
    setTabOrder(txtListen, txtAllow);
    setTabOrder(txtAllow, cmdUpdate);
    setTabOrder(cmdUpdate, cmdCancel);
    useDialogKeys(this, cmdUpdate, cmdCancel);
    connect(chkServe, &QCheckBox::toggled, this, &frmMetricsSet::chkServe_Click);
    connect(cmdUpdate, &QPushButton::clicked, this, &frmMetricsSet::cmdUpdate_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmMetricsSet::cmdCancel_Click);
}

void frmMetricsSet::Form_Load()
{
    centreWhenShown();
    m_program.setViewCommandsEnabled(false);
    const QString listen = m_program.options().current().metricsListen;
    chkServe->setChecked(!listen.isEmpty());
    txtListen->setText(listen.isEmpty() ? kDefaultListen : listen);
    txtAllow->setText(m_program.options().current().metricsAllow);
    chkServe_Click();
    chkServe->setFocus(); // the first field, never the button that saves
}

// The address only matters while metrics are served.
void frmMetricsSet::chkServe_Click()
{
    const bool on = chkServe->isChecked();
    lblListen->setEnabled(on);
    txtListen->setEnabled(on);
    lblAllow->setEnabled(on);
    txtAllow->setEnabled(on);
}

void frmMetricsSet::cmdUpdate_Click()
{
    // The settings this dialog does not show stay as they are.
    Options o = m_program.options().current();
    o.metricsListen.clear();
    if (chkServe->isChecked()) {
        const QString text = txtListen->text().trimmed();
        const QString allowText = txtAllow->text().trimmed();
        ListenAddress address;
        SourceNetworks allow;
        QString error;
        // Read as the program reads Options.ini at start-up, so that what is saved here is
        // what it will use.
        if (!parseListenAddress(text, address, &error)) {
            m_program.ask(this, error, QStringLiteral("Quorvel"));
            txtListen->setFocus();
            txtListen->selectAll();
            return;
        }
        if (!parseSourceNetworks(allowText, allow, &error)) {
            m_program.ask(this, error, QStringLiteral("Quorvel"));
            txtAllow->setFocus();
            txtAllow->selectAll();
            return;
        }
        // Beyond loopback only with the user's word for this address and these networks,
        // given here or at a start before; the consent is kept outside Options.ini.
        ListenConsent consent(QDir::currentPath());
        if (!consent.given(address, allow)) {
            if (m_program.ask(this, ListenConsent::question(address, allow),
                              QStringLiteral("Quorvel"), MsgButtons::OkCancelSafe) != MsgAnswer::Ok) {
                txtListen->setFocus();
                return;
            }
            consent.give(address, allow);
        }
        o.metricsListen = text;
        o.metricsAllow = allow.text();
    }
    if (FileResult r = m_program.options().save(o); !r) {
        // The input stays; Cancel is the way out.
        m_program.ask(this, r.error, QStringLiteral("Quorvel"), MsgButtons::Ok, MsgIcon::Critical);
        return;
    }
    close();
    // Also an unchanged address: one that could not be bound before is tried again.
    m_program.applyMetrics(o.metricsListen);
}

void frmMetricsSet::cmdCancel_Click()
{
    close();
}

void frmMetricsSet::Form_Unload()
{
    m_program.setViewCommandsEnabled(true);
}

} // namespace quorvel
