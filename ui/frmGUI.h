#pragma once

#include "ui/MonitorView.h"

class QLabel;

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
class frmGUI : public MonitorView, public GraphicViewSink
{
    Q_OBJECT
public:
    static constexpr WindowId Id = WindowId::GUI;
    explicit frmGUI(WindowHost &program);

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

protected:
    void loadView() override;

private:
    void layoutLabel(int point);
    void updateAccessibleName(int point);
    bool m_stateKnown[6] = {}; // a pass has shown the point
    int m_picture[6] = {};
    QString m_summary;
};

} // namespace quorvel
