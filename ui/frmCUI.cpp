#include "ui/frmCUI.h"

#include "ui/Controls.h"
#include "ui/Frame.h"
#include "ui/SystemColors.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace quorvel
{

frmCUI::frmCUI(Program &program) : MonitorView(program, Id, QStringLiteral("文字表示"))
{
    setObjectName(QStringLiteral("frmCUI"));
    setFont(uiFont(9));

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setBackground(client, scrollBarColor());
    setCentralWidget(client);

    fraMain = control<Frame>(client, "fraMain", 120, 0, 4695, 2415, QString());
    for (int i = 0; i < 6; ++i) {
        const double top = 240 + 360 * i;
        lblPoint[i] =
            control<QLabel>(fraMain, indexed("lblPoint", i), 240, top, 1455, 255, roleCaption(i));
        lblPoint[i]->hide();
        // Wider than its 1695 twips, so that "DHCPにより割り当て" fits inside the border.
        lblIPAddress[i] = control<QLabel>(fraMain, indexed("lblIPAddress", i), 1800, top, 1755, 255,
                                          QStringLiteral("IPAddress"));
        setBackground(lblIPAddress[i], Qt::white);
        lblIPAddress[i]->setFrameStyle(QFrame::Box | QFrame::Plain);
        lblIPAddress[i]->hide();
        lblStatus[i] = control<QLabel>(fraMain, indexed("lblStatus", i), 3600, top, 975, 255,
                                       QStringLiteral("接続状況"));
        lblStatus[i]->setAlignment(Qt::AlignCenter);
    }
    lblInterval =
        control<QLabel>(client, "lblInterval", 240, 2640, 1695, 255, QStringLiteral("監視間隔"));
    lblInterval->setFont(uiFont(9.75));
    chkLog = control<QCheckBox>(client, "chkLog", 240, 3000, 1695, 315,
                                QStringLiteral("ログを記録する"));
    chkLog->setFont(uiFont(9.75));
    cmdSet = control<QPushButton>(client, "cmdSet", 3240, 2520, 1575, 375,
                                  QStringLiteral("ネット環境設定"));
    cmdSet->setFont(uiFont(9.75));
    cmdTimerSet = control<QPushButton>(client, "cmdTimerSet", 3240, 3000, 1575, 375,
                                       QStringLiteral("監視間隔設定"));
    cmdTimerSet->setFont(uiFont(9.75));
    setTabOrder(cmdSet, cmdTimerSet);
    setTabOrder(cmdTimerSet, chkLog);

    TimerToCheck = new QTimer(this);
    TimerToCheck->setObjectName(QStringLiteral("TimerToCheck"));

    connect(chkLog, &QCheckBox::toggled, this, &frmCUI::chkLog_Click);
    connect(cmdSet, &QPushButton::clicked, this, &frmCUI::mnuSetting_Click);
    connect(cmdTimerSet, &QPushButton::clicked, this, &frmCUI::mnuTimerSet_Click);
    connect(TimerToCheck, &QTimer::timeout, this, &frmCUI::TimerToCheck_Timer);
}

void frmCUI::loadView()
{
    refreshRows();
    chkLog->setChecked(m_program.state.intLogging == 1);
    setIntervalLabel(m_program.state.intInterval);
    cmdSet->setFocus();
}

void frmCUI::refreshRows()
{
    for (int i = 0; i < 6; ++i) {
        lblPoint[i]->setText(m_program.state.strPoint[i][0]);
        lblIPAddress[i]->setText(m_program.state.strPoint[i][1]);
        lblPoint[i]->show();
        lblIPAddress[i]->show();
        lblStatus[i]->show();
    }
}

void frmCUI::setViewCommandsEnabled(bool enabled)
{
    cmdSet->setEnabled(enabled);
    cmdTimerSet->setEnabled(enabled);
    MonitorView::setViewCommandsEnabled(enabled);
}

void frmCUI::setTimerPeriod(int milliseconds)
{
    // A Qt timer with interval 0 would fire continuously; period 0 means no ticks.
    if (milliseconds <= 0) {
        TimerToCheck->stop();
        TimerToCheck->setInterval(0);
        return;
    }
    TimerToCheck->start(milliseconds);
}

int frmCUI::timerPeriod() const
{
    return TimerToCheck->isActive() ? TimerToCheck->interval() : 0;
}

void frmCUI::setIntervalLabel(int seconds)
{
    lblInterval->setText(QStringLiteral("監視間隔：%1秒").arg(seconds));
}

void frmCUI::setStatusColor(int i, ViewColor c)
{
    setTextColor(lblStatus[i], toColor(c));
}
void frmCUI::setStatusText(int i, const QString &t)
{
    lblStatus[i]->setText(t);
}
void frmCUI::setAddressText(int i, const QString &t)
{
    lblIPAddress[i]->setText(t);
}
void frmCUI::setAddressBackground(int i, ViewColor c)
{
    setBackground(lblIPAddress[i], toColor(c));
}

void frmCUI::chkLog_Click()
{
    m_program.state.intLogging = chkLog->isChecked() ? 1 : 0;
}

void frmCUI::TimerToCheck_Timer()
{
    m_program.tick();
}

} // namespace quorvel
