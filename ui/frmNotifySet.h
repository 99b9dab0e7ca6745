#pragma once

#include "ui/Form.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace quorvel
{

// The notification settings dialog: desktop notifications on or off, how many passes
// without an answer make a point down, and the tray icon.
class frmNotifySet : public Form<QWidget>
{
    Q_OBJECT
public:
    static constexpr WindowId Id = WindowId::NotifySet;
    explicit frmNotifySet(WindowHost &program);

    void Form_Load();

    QCheckBox *chkNotify = nullptr, *chkTray = nullptr;
    QLabel *lblDownAfter = nullptr, *lblTimes = nullptr;
    QSpinBox *spnDownAfter = nullptr;
    QPushButton *cmdUpdate = nullptr, *cmdCancel = nullptr;

    void chkNotify_Click();
    void cmdUpdate_Click();
    void cmdCancel_Click();

protected:
    void Form_Unload() override;
};

} // namespace quorvel
