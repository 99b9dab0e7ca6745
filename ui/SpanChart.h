#pragma once

#include "log/DaySummary.h"

#include <QColor>
#include <QDate>
#include <QWidget>

#include <optional>

namespace quorvel
{

// The colour of a day's answered share on the 週 / 月 picture, from the time lines' green
// (every pass answered) to their red; no share is the time lines' "no pass logged".
QColor shareColor(std::optional<double> share);
// The steps of that scale, best first, with their words for the legend.
struct ShareStep {
    double from; // the least share of the step
    QString text;
};
const QList<ShareStep> &shareSteps();

// 週 / 月 of 接続履歴: a row per point, a cell per day coloured by the day's answered share,
// the latest day at the right edge. Above the cells each day's date and weekday, with the
// month named where it begins; a line marks where a week (before each Monday) and, stronger,
// a month begins. Hovering a cell tells its day's figures; a click on a cell or on a date,
// or Enter on the cell with the focus (moved by the arrow keys), asks for that day.
//
// Cells share the width; they never get narrower than a date needs (then the widget wants
// more room and its scroll area scrolls). Only the first kShownRowsLimit rows are drawn.
class SpanChart : public QWidget
{
    Q_OBJECT
public:
    explicit SpanChart(QWidget *parent = nullptr);

    // The span to draw (not owned; null draws nothing); `note` stands where there are no rows.
    void setSummary(const SpanSummary *summary, const QString &note = QString());
    const SpanSummary *summary() const { return m_summary; }

    static constexpr int kShownRowsLimit = 300;
    int shownRows() const;
    int hiddenRows() const;
    int dayCount() const;

    // The cell of a row and day (index into the summary's days), and back; -1 off the cells.
    QRect cellRect(int row, int day) const;
    // The date of a day over its column.
    QRect dateRect(int day) const;
    int rowAt(int y) const;
    int dayAt(int x) const;
    // The hover text at a point of the widget, empty away from the cells.
    QString toolTipAt(const QPoint &pos) const;

    // The cell with the keyboard focus.
    int currentRow() const { return m_row; }
    int currentDay() const { return m_day; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void dayChosen(QDate day);
    // The keys moved the focus to another cell (in the widget's coordinates).
    void currentCellMoved(const QRect &cell);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    int minimumCell() const;
    int cellsLeft() const;
    int cellWidth() const;
    int headerHeight() const;
    int rowHeight() const;
    void paintHeader(QPainter &p);
    void paintLegend(QPainter &p);
    void paintBoundaries(QPainter &p, int top, int bottom);
    void choose(int day);

    const SpanSummary *m_summary = nullptr;
    QString m_note;
    int m_nameWidth = 0;
    int m_row = 0, m_day = -1;
    int m_pressedDay = -1;
};

} // namespace quorvel
