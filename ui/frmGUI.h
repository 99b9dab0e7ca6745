#pragma once

#include "ui/Form.h"
#include "ui/ViewMenus.h"
#include "ui/WindowPlacement.h"

#include <QMainWindow>

class QAction;
class QLabel;
class QMenu;

namespace quorvel
{

// The network diagram on which picMain draws the cables.
class DiagramBox : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The graphic view: one picture per point joined by cables to the router, each point's
// address under its picture and the summary of the last pass.
class frmGUI : public Form<QMainWindow>, public GraphicViewSink, public ViewMenus
{
    Q_OBJECT
public:
    explicit frmGUI(Program &program);

    void Form_Load();
    WindowGeometry outerGeometry() const { return m_placement.current(this); }
    void setViewCommandsEnabled(bool enabled);
    int pictureNumber(int point) const { return m_picture[point]; }
    // The label text as the pass wrote it (the label shows it with plain line breaks).
    QString summaryText() const { return m_summary; }

    void setPicture(int point, int pictureNumber) override;
    void setLabelColor(int point, ViewColor color) override;
    void setLabelText(int point, const QString &text) override;
    void setSummaryColor(ViewColor color) override;
    void setSummaryText(const QString &text) override;

    DiagramBox *picMain = nullptr;
    QLabel *picPoint[6] = {};
    QLabel *lblIPAddress[6] = {};
    QLabel *lblStatus = nullptr;

    void mnuCUI_Click();
    void mnuSetting_Click();
    void mnuTimerSet_Click();
    void mnuHelpFile_Click();
    void mnuAbout_Click();
    void mnuExit_Click();

protected:
    void Form_Unload() override;
    bool event(QEvent *event) override;

private:
    void layoutLabel(int point);
    StoredPlacement m_placement;
    int m_picture[6] = {};
    QString m_summary;
};

} // namespace quorvel
