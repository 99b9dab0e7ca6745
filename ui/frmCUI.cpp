/*
 * Shows the six monitored points as rows of text labels, with the interval, a log switch and two
 * buttons below. The constructor creates the controls with placeholder texts, and loadView
 * replaces these from the shared program state. After that, single cells change through the
 * setters for colour, text and background. A row's index is the same in the three label arrays and
 * in strPoint.
 */
#include "ui/frmCUI.h"

#include "ui/Controls.h"
#include "ui/Frame.h"
#include "ui/Mnemonic.h"
#include "ui/SystemColors.h"

#include <QCheckBox>
#include <QLabel>

#include "ui/PlainText.h"
#include <QPushButton>

namespace quorvel
{

frmCUI::frmCUI(WindowHost &program) : MonitorView(program, Id, QStringLiteral("文字表示"))
{
    setObjectName(QStringLiteral("frmCUI"));
    setFont(uiFont(9));

    // Positions of the controls count from this widget, which lies below the menu bar, so the
    // height of the menu does not shift them.
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setBackground(client, scrollBarColor());
    setCentralWidget(client);

    fraMain = control<Frame>(client, "fraMain", 120, 0, 4695, 2415, QString());
    // Rows are 360 twips apart inside the frame: row 0 starts at 240 and row 5 at 2040, ending at
    // 2295 of the frame's 2415.
    for (int i = 0; i < 6; ++i) {
        const double top = 240 + 360 * i;
        lblPoint[i] =
            control<QLabel>(fraMain, indexed("lblPoint", i), 240, top, 1455, 255, roleCaption(i));
        // The role caption is a placeholder; the label stays hidden until refreshRows has put the
        // point's name in it.
        lblPoint[i]->hide();
        // Names and addresses from the user's files: never markup.
        lblPoint[i]->setTextFormat(Qt::PlainText);
        // Wider than its 1695 twips, so that "DHCPにより割り当て" fits inside the border.
        lblIPAddress[i] = control<QLabel>(fraMain, indexed("lblIPAddress", i), 1800, top, 1755, 255,
                                          QStringLiteral("IPAddress"));
        // The widened field ends at 3555, still 45 twips short of the status column at 3600.
        setBackground(lblIPAddress[i], Qt::white);
        lblIPAddress[i]->setFrameStyle(QFrame::Box | QFrame::Plain);
        lblIPAddress[i]->hide();
        lblIPAddress[i]->setTextFormat(Qt::PlainText);
        // Empty until the first pass: nothing here may look like a result.
        lblStatus[i] = control<QLabel>(fraMain, indexed("lblStatus", i), 3600, top, 975, 255,
                                       QString());
        lblStatus[i]->setAlignment(Qt::AlignCenter);
        lblStatus[i]->setTextFormat(Qt::PlainText);
    }
    lblInterval =
        control<QLabel>(client, "lblInterval", 240, 2640, 1695, 255, QStringLiteral("監視間隔"));
    lblInterval->setFont(uiFont(9.75));
    chkLog = control<QCheckBox>(client, "chkLog", 240, 3000, 1695, 315,
                                QStringLiteral("ログを記録する"));
    chkLog->setFont(uiFont(9.75));
    cmdSet = control<QPushButton>(client, "cmdSet", 3240, 2520, 1575, 375,
                                  withKey(QStringLiteral("ネット環境設定"), 'N'));
    cmdSet->setFont(uiFont(9.75));
    cmdTimerSet = control<QPushButton>(client, "cmdTimerSet", 3240, 3000, 1575, 375,
                                       withKey(QStringLiteral("監視間隔設定"), 'T'));
    cmdTimerSet->setFont(uiFont(9.75));
    // Without these two calls Tab would follow the order of creation and reach the log box before
    // the buttons.
    setTabOrder(cmdSet, cmdTimerSet);
    setTabOrder(cmdTimerSet, chkLog);

    // toggled also fires when code changes the box, so the setChecked in loadView runs
    // chkLog_Click too; that writes back the 1 it was set from.
    connect(chkLog, &QCheckBox::toggled, this, &frmCUI::chkLog_Click);
    connect(cmdSet, &QPushButton::clicked, this, &frmCUI::mnuSetting_Click);
    connect(cmdTimerSet, &QPushButton::clicked, this, &frmCUI::mnuTimerSet_Click);
}

void frmCUI::loadView()
{
    // Comes before the loop below because it writes every address label and would overwrite what
    // showTextRow puts into a row.
    refreshRows();
    // Rows not in use say so from the start; the others stay empty until the first pass.
    for (int i = 0; i < 6; ++i)
        if (m_program.state().strPoint[i][1].compare(kMarkerNotMonitoring, Qt::CaseInsensitive) ==
            0)
            showTextRow(*this, i, Outcome::NotInUse, m_program.state().strPoint[i][1]);
    // Any value other than 1 leaves the box clear.
    chkLog->setChecked(m_program.state().intLogging == 1);
    setIntervalLabel(m_program.state().intInterval);
    cmdSet->setFocus();
}

// Status texts and all colours are left as they are, so a caller that changes the point table must
// renew those itself.
void frmCUI::refreshRows()
{
    for (int i = 0; i < 6; ++i) {
        // A name too long for its label ends in …, the whole name in its tooltip.
        setCutText(lblPoint[i], m_program.state().strPoint[i][0]);
        lblIPAddress[i]->setText(m_program.state().strPoint[i][1]);
        lblPoint[i]->show();
        lblIPAddress[i]->show();
        lblStatus[i]->show();
    }
}

void frmCUI::setViewCommandsEnabled(bool enabled)
{
    // The buttons open the same dialogs as two menu items, so they have to be switched together
    // with the menus. The log box is not touched here.
    cmdSet->setEnabled(enabled);
    cmdTimerSet->setEnabled(enabled);
    MonitorView::setViewCommandsEnabled(enabled);
}

void frmCUI::setIntervalLabel(int seconds)
{
    lblInterval->setText(QStringLiteral("監視間隔：%1秒").arg(seconds));
}

// The index must be 0 to 5; neither this setter nor the three below check it.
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
    // Changes the shared state in memory; nothing is written to a file here.
    m_program.state().intLogging = chkLog->isChecked() ? 1 : 0;
}

} // namespace quorvel
