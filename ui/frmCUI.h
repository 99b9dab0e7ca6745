#pragma once

#include "ui/Form.h"
#include "ui/ViewMenus.h"
#include "ui/WindowPlacement.h"

#include <QMainWindow>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;

namespace quorvel
{

// The text view: one row per point with its name, address and status, the log switch,
// and the program's only timer.
class frmCUI : public Form<QMainWindow>, public TextViewSink, public ViewMenus
{
    Q_OBJECT
public:
    explicit frmCUI(Program &program);

    void Form_Load();
    WindowGeometry outerGeometry() const { return m_placement.current(this); }
    void setViewCommandsEnabled(bool enabled);
    // Period 0 means no ticks at all.
    void setTimerPeriod(int milliseconds);
    int timerPeriod() const;
    bool timerActive() const;
    void setIntervalLabel(int seconds);
    // Names and addresses of the six rows from the point table, made visible.
    void refreshRows();

    void setStatusColor(int point, ViewColor color) override;
    void setStatusText(int point, const QString &text) override;
    void setAddressText(int point, const QString &text) override;
    void setAddressBackground(int point, ViewColor color) override;

    QLabel *lblPoint[6] = {};
    QLabel *lblIPAddress[6] = {};
    QLabel *lblStatus[6] = {};
    QGroupBox *fraMain = nullptr;
    QLabel *lblInterval = nullptr;
    QCheckBox *chkLog = nullptr;
    QPushButton *cmdSet = nullptr;
    QPushButton *cmdTimerSet = nullptr;
    QTimer *TimerToCheck = nullptr;

    void chkLog_Click();
    void cmdSet_Click();
    void cmdTimerSet_Click();
    void mnuGUI_Click();
    void mnuHelpFile_Click();
    void mnuAbout_Click();
    void mnuExit_Click();
    void TimerToCheck_Timer();

protected:
    void Form_Unload() override;
    bool event(QEvent *event) override;

private:
    StoredPlacement m_placement;
};

} // namespace quorvel
