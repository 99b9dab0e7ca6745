/*
 * Builds the notification settings dialog and moves its values between the program's options and
 * the controls. Form_Load switches the view commands off and fills the controls from the current
 * options. Edits stay in the controls until the update button copies them into an Options object
 * and saves it. Cancel closes without saving, and Form_Unload switches the view commands on again.
 */
#include "ui/frmNotifySet.h"

#include "ui/Alerts.h"
#include "ui/Controls.h"
#include "ui/DialogKeys.h"
#include "ui/Mnemonic.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace quorvel
{

frmNotifySet::frmNotifySet(WindowHost &program) : Form(program, WindowId::NotifySet)
{
    setObjectName(QStringLiteral("frmNotifySet"));
    setWindowTitle(QStringLiteral("通知設定"));
    setWindowFlags(fixedWindowFlags(false));
    setFont(uiFont(9.75));
    setFixedSize(px(4440), px(2280));
    chkNotify = control<QCheckBox>(this, "chkNotify", 240, 240, 3960, 315,
                                   QStringLiteral("接続の変化をデスクトップに通知する"));
    // This label, the spin box and lblTimes share one row and read as a single sentence around the
    // number, so their texts and positions belong together.
    lblDownAfter =
        control<QLabel>(this, "lblDownAfter", 480, 720, 1095, 255, QStringLiteral("応答なしが"));
    lblDownAfter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    spnDownAfter = control<QSpinBox>(this, "spnDownAfter", 1680, 660, 735, 375);
    // The range must be in place before Form_Load sets a value, because the spin box clamps to it:
    // with 1 to 10, a stored 14 shows as 10, and an update then saves 10.
    spnDownAfter->setRange(kDownAfterMin, kDownAfterMax);
    lblTimes = control<QLabel>(this, "lblTimes", 2520, 720, 1800, 255,
                               QStringLiteral("回続いたら通知する"));
    chkTray = control<QCheckBox>(this, "chkTray", 240, 1200, 3960, 315,
                                 QStringLiteral("トレイにアイコンを表示する"));
    cmdUpdate =
        control<QPushButton>(this, "cmdUpdate", 960, 1680, 1215, 375, withKey(QStringLiteral("更新"), 'U'));
    // Wide enough for the caption with its Alt key, 「キャンセル(C)」.
    cmdCancel =
        control<QPushButton>(this, "cmdCancel", 2400, 1680, 1215, 375, withKey(QStringLiteral("キャンセル"), 'C'));
    cmdUpdate->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);
    setTabOrder(chkNotify, spnDownAfter);
    setTabOrder(spnDownAfter, chkTray);
    setTabOrder(chkTray, cmdUpdate);
    setTabOrder(cmdUpdate, cmdCancel);
    useDialogKeys(this, cmdUpdate, cmdCancel);
    connect(chkNotify, &QCheckBox::toggled, this, &frmNotifySet::chkNotify_Click);
    connect(cmdUpdate, &QPushButton::clicked, this, &frmNotifySet::cmdUpdate_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmNotifySet::cmdCancel_Click);
}

void frmNotifySet::Form_Load()
{
    centreWhenShown();
    m_program.setViewCommandsEnabled(false);
    const Options &o = m_program.options().current();
    chkNotify->setChecked(o.notify);
    spnDownAfter->setValue(o.downAfter);
    chkTray->setChecked(o.trayIcon);
    // Called directly because toggled fires only on a change: a new box starts unchecked, so
    // loading notify as false emits nothing and would leave the count enabled.
    chkNotify_Click();
    chkNotify->setFocus(); // the first field, never the button that saves
}

// The count only matters while notifications are on.
void frmNotifySet::chkNotify_Click()
{
    const bool on = chkNotify->isChecked();
    lblDownAfter->setEnabled(on);
    spnDownAfter->setEnabled(on);
    lblTimes->setEnabled(on);
}

void frmNotifySet::cmdUpdate_Click()
{
    // A half-typed count is taken as the spin box shows it, within 1 to 10.
    spnDownAfter->interpretText();
    // The settings this dialog does not show stay as they are.
    Options o = m_program.options().current();
    o.notify = chkNotify->isChecked();
    // Read even when notifications are off; a disabled spin box keeps its value, so the count
    // survives until they are turned on again.
    o.downAfter = spnDownAfter->value();
    o.trayIcon = chkTray->isChecked();
    if (FileResult r = m_program.options().save(o); !r) {
        // The input stays; Cancel is the way out.
        m_program.ask(this, r.error, QStringLiteral("Quorvel"), MsgButtons::Ok, MsgIcon::Critical);
        return;
    }
    close();
}

void frmNotifySet::cmdCancel_Click()
{
    close();
}

void frmNotifySet::Form_Unload()
{
    // Undoes the switch-off in Form_Load; neither button handler does this itself.
    m_program.setViewCommandsEnabled(true);
}

} // namespace quorvel
