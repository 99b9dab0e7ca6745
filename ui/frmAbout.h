#pragma once

#include "ui/Form.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace quorvel
{

// The version dialog: title, version, description and disclaimer.
class frmAbout : public Form<QDialog>
{
    Q_OBJECT
public:
    static constexpr WindowId Id = WindowId::About;
    // Owned by the view that the view mode shows: no task bar entry of its own.
    explicit frmAbout(WindowHost &program);

    void Form_Load();

    QPushButton *cmdOK = nullptr;
    QLabel *picIcon = nullptr, *lblTitle = nullptr, *lblVersion = nullptr,
           *lblDescription = nullptr, *lblDisclaimer = nullptr;

    void cmdOK_Click();
    void reject() override { close(); } // Escape closes like the close box

protected:
    void Form_Unload() override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quorvel
