#pragma once

#include "ui/Form.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quorvel
{

// The start-up window. Its load handler is the program's start-up sequence; shown, it is
// the network environment dialog in which the user describes the network.
class frmInitialize : public Form<QWidget>
{
    Q_OBJECT
public:
    static constexpr WindowId Id = WindowId::Initialize;
    explicit frmInitialize(WindowHost &program);

    void Form_Load();
    // Selects the button of each group whose index is the value now in force.
    void selectCurrentChoices();

    QLabel *lblTitle = nullptr;
    QGroupBox *fraTerm = nullptr, *fraRTR = nullptr, *fraPRT = nullptr, *fraDHCP = nullptr;
    QRadioButton *optTerm[3] = {};
    QRadioButton *optRTR[2] = {};
    QRadioButton *optPRT[2] = {};
    QRadioButton *optDHCP[2] = {};
    // Where the Internet point sends its echo request (the point table's first row).
    QLabel *lblInternet = nullptr;
    QLineEdit *txtInternet = nullptr;
    QPushButton *cmdSetting = nullptr;
    QPushButton *cmdCancel = nullptr;

    void optTerm_Click(int index);
    void optRTR_Click(int index);
    void optPRT_Click(int index);
    void optDHCP_Click(int index);
    void cmdSetting_Click();
    void cmdCancel_Click();

protected:
    bool userMayClose() const override { return false; }
    void closeRefused() override;

private:
    void fillInternetHost();
    void startMonitoring();
    void showFirstStart();
    bool setAsideOrEnd(const QString &fileName, const FileResult &failure, const QString &afresh);
};

} // namespace quorvel
