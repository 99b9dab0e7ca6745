#pragma once

#include "config/PointRows.h"
#include "ui/Form.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvel
{

// The monitoring point settings dialog: names and addresses of the four device points.
class frmSetting : public Form<QWidget>
{
    Q_OBJECT
public:
    static constexpr WindowId Id = WindowId::Setting;
    explicit frmSetting(WindowHost &program);

    void Form_Load();

    QLabel *lblName = nullptr, *lblIPAddress = nullptr, *lblIPFix = nullptr;
    QLabel *lblPoint[6] = {};
    QLineEdit *txtPoint[6] = {};
    QLineEdit *txtIPAddress[6] = {};
    QCheckBox *chkIPFix[6] = {};
    QPushButton *cmdUpdate = nullptr, *cmdCancel = nullptr;
    // Only at the first start: back to ネットワーク環境設定, nothing written.
    QPushButton *cmdBack = nullptr;
    // The Internet point's address chosen in the network environment dialog, written into
    // the first row by a save; empty keeps the row as it is.
    QString internetHost;

    void chkIPFix_Click(int index);
    void cmdUpdate_Click();
    void cmdCancel_Click();
    void cmdBack_Click();

protected:
    void Form_Unload() override;
    bool userMayClose() const override { return false; }
    // At the first start the close box and Esc ask whether to quit.
    void closeRefused() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    DeviceEntries entries() const;
    void setBox(QLineEdit *box, bool enabled);
    void warn(const QString &text);
    void afterWarning();
    bool save();

    // The point table and settings as they were the moment before the dialog changed them.
    PublicModule m_before;
    bool m_back = false;
};

} // namespace quorvel
