/*
 * Edits the shared interval in a dialog, storing it only when an update passes validation.
 */
#pragma once

#include "ui/Form.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvel
{

// The monitoring interval dialog: 2 to 60 seconds.
class frmTimerSet : public Form<QWidget>
{
    Q_OBJECT
public:
    static constexpr WindowId Id = WindowId::TimerSet;
    explicit frmTimerSet(WindowHost &program);

    void Form_Load();

    QLabel *lblSet = nullptr, *lblSec = nullptr;
    QLineEdit *txtSet = nullptr;
    QPushButton *cmdUpdate = nullptr, *cmdCancel = nullptr;

    // Rounds before the range check, so 1.5 and 60.5 pass as 2 and 60.
    void cmdUpdate_Click();
    void cmdCancel_Click();

protected:
    // Re-enables the view commands Form_Load disabled; applies the interval even if unchanged.
    void Form_Unload() override;
};

} // namespace quorvel
