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
// The note on the rows of a history with more names than the chart shows.
QString hiddenRowsText(int hidden);
// "2時間03分", "4分05秒", "12秒".
QString historyLengthText(qint32 seconds);

// A day's rows drawn as time lines from 0:00 to 24:00 (or the span zoomed to), with each
// point's name and its share of answered passes, an hour axis and a legend. Where a pixel
// column covers only a few passes, every pass shows in its own colour; where it covers many,
// the column shows what it covers by share: solid red only where the point was mostly down,
// green with a thin red tick where it mostly answered but missed some. Hovering tells the
// time and the state; dragging zooms to the span dragged over; a double-click returns to the
// whole day.
//
// A file may hold any number of names: only the first kShownRowsLimit rows are drawn, the
// rest are counted (hiddenRows) and said below the rows. Only the rows inside the area being
// painted are drawn, so the widget may sit in a scroll area at its full height.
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

    // Rows drawn and rows left out of a history with more names than are shown.
    static constexpr int kShownRowsLimit = 300;
    int shownRows() const;
    int hiddenRows() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void spanChanged(qint32 from, qint32 to);

protected:
    bool event(QEvent *event) override;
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
    void paintAxis(QPainter &p, const QRect &area);
    void paintRow(QPainter &p, const HistoryRow &row, int top, const QRect &area);
    void paintPasses(QPainter &p, const HistoryRow &row, const QRect &bar);
    void paintShares(QPainter &p, const HistoryRow &row, const QRect &bar);
    void paintLegend(QPainter &p);

    const DayHistory *m_history = nullptr;
    QString m_note;
    int m_nameWidth = 0; // measured once per history, over the rows shown
    qint32 m_from = 0, m_to = kSecondsPerDay;
    int m_dragFrom = -1, m_dragTo = -1;
};

} // namespace quorvel
