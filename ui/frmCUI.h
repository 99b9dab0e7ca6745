#pragma once

#include "ui/MonitorView.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace quorvel
{

// The text view: one row per point with its name, address and status, and the log switch.
class frmCUI : public MonitorView, public TextViewSink
{
    Q_OBJECT
public:
    static constexpr WindowId Id = WindowId::CUI;
    explicit frmCUI(WindowHost &program);

    void setViewCommandsEnabled(bool enabled) override;
    void setIntervalLabel(int seconds);
    // Names and addresses of the six rows from the point table, made visible with their
    // status fields.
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

    void chkLog_Click();

protected:
    void loadView() override;
};

} // namespace quorvel
