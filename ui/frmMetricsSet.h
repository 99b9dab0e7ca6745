#pragma once

#include "ui/Form.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvel
{

// Where the desktop program serves its metrics for Prometheus ([Metrics] Listen= of
// Options.ini): on or off, the address to listen on, and the source networks that may read
// them ([Metrics] Allow=).
class frmMetricsSet : public Form<QWidget>
{
    Q_OBJECT
public:
    static constexpr WindowId Id = WindowId::MetricsSet;
    // Offered while no address is set.
    static inline const QString kDefaultListen = QStringLiteral("127.0.0.1:9871");
    explicit frmMetricsSet(WindowHost &program);

    void Form_Load();

    QCheckBox *chkServe = nullptr;
    QLabel *lblListen = nullptr, *lblAllow = nullptr, *lblNote = nullptr;
    QLineEdit *txtListen = nullptr, *txtAllow = nullptr;
    QPushButton *cmdUpdate = nullptr, *cmdCancel = nullptr;

    void chkServe_Click();
    void cmdUpdate_Click();
    void cmdCancel_Click();

protected:
    void Form_Unload() override;
};

} // namespace quorvel
