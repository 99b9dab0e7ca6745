#include "ui/frmTimerSet.h"

#include "core/NumberText.h"
#include "ui/Controls.h"
#include "ui/DialogKeys.h"
#include "ui/Mnemonic.h"
#include "ui/WindowPlacement.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quorvel
{

frmTimerSet::frmTimerSet(WindowHost &program) : Form(program, Id)
{
    setObjectName(QStringLiteral("frmTimerSet"));
    setWindowTitle(QStringLiteral("監視時間設定"));
    setWindowFlags(fixedWindowFlags(false));
    setFont(uiFont(9.75));
    // "現在の設定：" needs more than the label's 735 twips in a Japanese face: the label is
    // 420 twips wider, and the dialog with it; the controls right of it move along.
    constexpr double grow = 420;
    setFixedSize(px(2640 + grow), px(1560));
    lblSet =
        control<QLabel>(this, "lblSet", 240, 360, 735 + grow, 375, QStringLiteral("現在の設定："));
    lblSet->setAlignment(Qt::AlignRight | Qt::AlignTop);
    txtSet = control<QLineEdit>(this, "txtSet", 1200 + grow, 360, 495, 375);
    lblSec = control<QLabel>(this, "lblSec", 1920 + grow, 480, 375, 255, QStringLiteral("秒"));
    cmdUpdate = control<QPushButton>(this, "cmdUpdate", 240, 960, 735, 375, withKey(QStringLiteral("更新"), 'U'));
    cmdCancel = control<QPushButton>(this, "cmdCancel", 1560 + grow, 960, 855, 375,
                                     withKey(QStringLiteral("Cancel"), 'C'));
    cmdUpdate->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);
    setTabOrder(cmdUpdate, txtSet);
    setTabOrder(txtSet, cmdCancel);
    useDialogKeys(this, cmdUpdate, cmdCancel);
    connect(cmdUpdate, &QPushButton::clicked, this, &frmTimerSet::cmdUpdate_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmTimerSet::cmdCancel_Click);
}

void frmTimerSet::Form_Load()
{
    centreWhenShown();
    m_program.setViewCommandsEnabled(false);
    txtSet->setText(QString::number(m_program.state().intInterval));
    // On the field, its value selected: typing replaces it, Enter saves, and no stray Space
    // saves what was not looked at.
    txtSet->setFocus();
    txtSet->selectAll();
}

void frmTimerSet::cmdUpdate_Click()
{
    // Blanks around the number are ignored; a fraction rounds half to even.
    const auto value = readNumberText(txtSet->text(), true);
    const double whole = value ? roundHalfEven(*value) : 0;
    if (!value || whole < 2 || whole > 60) {
        m_program.ask(this, QStringLiteral("2～60秒の値を入力してください。"),
                      QStringLiteral("Quorvel"), MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    m_program.state().intInterval = int16_t(whole);
    close();
}

void frmTimerSet::cmdCancel_Click()
{
    close();
}

void frmTimerSet::Form_Unload()
{
    m_program.applyInterval();
    m_program.setViewCommandsEnabled(true);
}

} // namespace quorvel
