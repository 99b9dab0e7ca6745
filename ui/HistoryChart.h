#pragma once

#include "log/DayHistory.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace quorvel
{

// The colour of a pass state on the time line; no state is "no pass logged".
QColor historyColor(std::optional<PassState> state);
QString historyStateText(std::optional<PassState> state);
// "9:05:03"; the end of the day is "24:00:00".
QString historyTimeText(qint32 seconds);
// "2時間03分", "4分05秒", "12秒".
QString historyLengthText(qint32 seconds);

// A day's rows drawn as time lines from 0:00 to 24:00 (or the span zoomed to), one colour per
// run of equal state, with each point's name and its share of answered passes, an hour axis
// and a legend. Hovering tells the time and the state; dragging zooms to the span dragged
// over; a double-click returns to the whole day.
class HistoryChart : public QWidget
{
    Q_OBJECT
public:
    explicit HistoryChart(QWidget *parent = nullptr);

    // The day to draw (not owned; null draws nothing); `note` stands where there are no rows.
    void setHistory(const DayHistory *history, const QString &note = QString());
    void setSpan(qint32 from, qint32 to);
    qint32 spanFrom() const { return m_from; }
    qint32 spanTo() const { return m_to; }

    // Where the time line of a row shows a time (middle of the bar), and back.
    QPoint pointAt(int row, qint32 seconds) const;
    qint32 timeAt(int x) const;
    // The hover text at a point of the widget, empty away from the time lines.
    QString toolTipAt(const QPoint &pos) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void spanChanged(qint32 from, qint32 to);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRect barsArea() const;
    int xAt(const QRect &area, qint32 seconds) const;
    int rowAt(int y) const;
    int rowTop(int row) const;
    int nameWidth() const;
    void paintAxis(QPainter &p, const QRect &area);
    void paintRow(QPainter &p, const HistoryRow &row, int top, const QRect &area);
    void paintLegend(QPainter &p);

    const DayHistory *m_history = nullptr;
    QString m_note;
    qint32 m_from = 0, m_to = kSecondsPerDay;
    int m_dragFrom = -1, m_dragTo = -1;
};

} // namespace quorvel
