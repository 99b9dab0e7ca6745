/*
 * Draws a table of days against named rows in one widget, each cell coloured by its share of
 * answered passes, and turns clicks and keys into dayChosen. The summary is borrowed, so the
 * caller must keep it alive until it sets another one or null. Positions are not stored: cellWidth
 * follows from the widget's width, the name width and the day count, cellsLeft from cellWidth, and
 * cellRect from both. Painting, tooltips and mouse hits all rest on these, so they stay in step.
 * One index reads the summary's days and a row's days, so both lists must run parallel.
 */
#include "ui/SpanChart.h"

#include "core/Vocabulary.h"
#include "ui/HistoryChart.h"
#include "ui/PlainText.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace quorvel
{

namespace
{

constexpr int kMargin = 8;
constexpr int kTitle = 22;
constexpr int kLegend = 26;
constexpr int kGap = 8;           // between the names and the cells
constexpr int kLeastNameWidth = 60; // the names give way to the cells down to this

const QColor kSaturday(0x1E, 0x5A, 0xA8), kSunday(0xC6, 0x28, 0x28);
const QColor kWeekLine(0x90, 0x90, 0x90), kMonthLine(0x30, 0x30, 0x30);

QString dayText(QDate d)
{
    return QLocale(QLocale::Japanese).toString(d, QStringLiteral("yyyy/MM/dd（ddd）"));
}

QString weekdayText(QDate d)
{
    return QLocale(QLocale::Japanese).toString(d, QStringLiteral("ddd"));
}

QColor dateColor(QDate d)
{
    return d.dayOfWeek() == 6 ? kSaturday : d.dayOfWeek() == 7 ? kSunday : QColor(Qt::black);
}

// The share as the cell and the tooltip show it: never "100.0%" unless every pass answered.
QString shareText(const DayFigures &f)
{
    // A share of 0.9997 would round to 100.0, hence the cap before formatting.
    double percent = f.answeredShare() * 100;
    if (f.answered < f.passes)
        percent = std::min(percent, 99.9);
    return QString::number(percent, 'f', 1) + QLatin1Char('%');
}

// No passes gives no share instead of 0, so a day without records is not painted like one where
// nothing answered. A full day is set to exactly 1.0, because the top step asks for >= 1.0 and
// must not hang on how a division rounds.
std::optional<double> shareOf(const DayFigures &f)
{
    if (f.passes == 0)
        return std::nullopt;
    return f.answered == f.passes ? 1.0 : f.answeredShare();
}

} // namespace

const QList<ShareStep> &shareSteps()
{
    // Highest first, since shareColor takes the first step the share reaches. Its colour table
    // pairs with this list by index, so a step added or moved here needs the same change there.
    static const QList<ShareStep> steps{{1.0, QStringLiteral("100%")},
                                        {0.99, QStringLiteral("99%以上")},
                                        {0.95, QStringLiteral("95%以上")},
                                        {0.80, QStringLiteral("80%以上")},
                                        {0.0, QStringLiteral("80%未満")}};
    return steps;
}

QColor shareColor(std::optional<double> share)
{
    if (!share)
        return historyColor(std::nullopt);
    static const QColor colours[] = {historyColor(PassState::Answered), QColor(0xA8, 0xD5, 0xA0),
                                     QColor(0xF3, 0xB7, 0xB1), QColor(0xE5, 0x73, 0x68),
                                     historyColor(PassState::NotAnswered)};
    // A share of 0.97 misses 1.0 and 0.99, then stops at 0.95 and gets the third colour.
    const QList<ShareStep> &steps = shareSteps();
    for (qsizetype k = 0; k < steps.size(); ++k)
        if (*share >= steps[k].from)
            return colours[k];
    // Reached when no comparison holds, as for a negative share.
    return colours[std::size(colours) - 1];
}

SpanChart::SpanChart(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    // Qt then leaves the background alone before painting, so paintEvent has to fill the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SpanChart::setSummary(const SpanSummary *summary, const QString &note)
{
    m_summary = summary;
    m_note = note;
    // The names ask for the widest shown one, at least the width of this word and at most 200
    // pixels, so one very long name cannot squeeze the cells.
    int w = fontMetrics().horizontalAdvance(QStringLiteral("ループバック"));
    if (m_summary)
        for (const SummaryRow &r : m_summary->rows.first(shownRows()))
            w = std::max(w, fontMetrics().horizontalAdvance(r.name));
    m_nameWidth = std::min(w, 200) + 2;
    // With no days this is -1, which paintEvent takes as no current cell. The row, in contrast, is
    // kept as far as the new rows allow: row 7 becomes row 2 when three are left.
    m_day = dayCount() - 1; // the latest day
    m_row = std::clamp(m_row, 0, std::max(shownRows() - 1, 0));
    // Both size hints depend on the numbers of rows and days, so the layout has to ask for them
    // again.
    updateGeometry();
    update();
}

int SpanChart::shownRows() const
{
    return m_summary ? int(std::min<qsizetype>(m_summary->rows.size(), kShownRowsLimit)) : 0;
}

int SpanChart::hiddenRows() const
{
    return m_summary ? int(m_summary->rows.size()) - shownRows() : 0;
}

int SpanChart::dayCount() const
{
    return m_summary ? int(m_summary->days.size()) : 0;
}

int SpanChart::minimumCell() const
{
    // Two digits of a date, or the widest weekday, with a little room on both sides.
    const QFontMetrics fm = fontMetrics();
    return std::max(fm.horizontalAdvance(QStringLiteral("28")),
                    fm.horizontalAdvance(QStringLiteral("水"))) +
           2;
}

// With a width of 760, names of 100 and 7 days this is (760 - 16 - 8 - 100) / 7 = 90. Counting at
// least one day avoids a division by zero here, and the least width does the same for dayAt, which
// divides by this result.
int SpanChart::cellWidth() const
{
    // What the names leave, down to the least a date needs; the names give way first.
    const int days = std::max(dayCount(), 1);
    return std::max(minimumCell(), (width() - 2 * kMargin - kGap - m_nameWidth) / days);
}

// In the same example 760 - 8 - 7 * 90 = 122, which is 6 more than margin, names and gap need. The
// floor is 8 + 60 + 8 = 76; where it applies, the last cells may run past the right edge.
int SpanChart::cellsLeft() const
{
    // The cells end at the right edge; what the division leaves over goes to the names.
    return std::max(width() - kMargin - std::max(dayCount(), 1) * cellWidth(),
                    kMargin + kLeastNameWidth + kGap);
}

int SpanChart::rowHeight() const
{
    return std::max(fontMetrics().height() + 8, 22);
}

// The title, then a line each for month, day number and weekday. With a font 15 pixels high that
// is 22 + 3 * 17 = 73.
int SpanChart::headerHeight() const
{
    return kTitle + 3 * (fontMetrics().height() + 2);
}

QRect SpanChart::cellRect(int row, int day) const
{
    return QRect(cellsLeft() + day * cellWidth(), headerHeight() + row * rowHeight(), cellWidth(),
                 rowHeight());
}

// Covers the day number and weekday lines and ends where row 0 begins, so no point is in both. The
// month line above is left out and takes no click.
QRect SpanChart::dateRect(int day) const
{
    const int line = fontMetrics().height() + 2;
    return QRect(cellsLeft() + day * cellWidth(), kTitle + line, cellWidth(), 2 * line);
}

// The check has to come before the division, which truncates towards zero: a point one pixel above
// the rows would otherwise count as row 0. dayAt guards its left side for the same reason.
int SpanChart::rowAt(int y) const
{
    if (y < headerHeight())
        return -1;
    const int r = (y - headerHeight()) / rowHeight();
    return r < shownRows() ? r : -1;
}

int SpanChart::dayAt(int x) const
{
    if (x < cellsLeft())
        return -1;
    const int d = (x - cellsLeft()) / cellWidth();
    return d < dayCount() ? d : -1;
}

QSize SpanChart::sizeHint() const
{
    // Two rows at least, so that the note has room when there are none.
    const int rows = std::max(shownRows(), 2);
    return QSize(760, headerHeight() + rows * rowHeight() + (hiddenRows() > 0 ? rowHeight() : 0) +
                          kLegend + kMargin);
}

QSize SpanChart::minimumSizeHint() const
{
    // At this width, with seven days or more, cells are at minimumCell and names at
    // kLeastNameWidth. Rows do not shrink, so the height is that of sizeHint.
    return QSize(2 * kMargin + kLeastNameWidth + kGap + std::max(dayCount(), 7) * minimumCell(),
                 sizeHint().height());
}

QString SpanChart::toolTipAt(const QPoint &pos) const
{
    // Dates and cells both need the column, so it is settled first. Without a summary dayCount is
    // 0 and dayAt gives -1.
    const int d = dayAt(pos.x());
    if (!m_summary || d < 0)
        return QString();
    const QDate date = m_summary->days[d];
    if (dateRect(d).contains(pos))
        return QStringLiteral("%1\nクリックでこの日の時間ごとの記録を表示").arg(dayText(date));
    const int r = rowAt(pos.y());
    if (r < 0)
        return QString();
    const SummaryRow &row = m_summary->rows[r];
    const DayFigures &f = row.days[d];
    // A day with passes shows the address held in its own figures, which may differ from the
    // row's.
    QStringList lines{pointText(row.name, f.passes > 0 ? f.address : row.address), dayText(date)};
    if (f.passes == 0) {
        lines << (m_summary->status.value(d) == LogFileRead::Missing
                      ? QStringLiteral("記録なし（この日のログファイルはありません）")
                      : QStringLiteral("記録なし"));
        return lines.join(QLatin1Char('\n'));
    }
    // The percent sign put in for %1 is followed by a bracket, not a digit, so the later arg calls
    // do not take it for a place marker.
    lines << QStringLiteral("応答あり %1（%2 回中 %3 回）")
                 .arg(shareText(f))
                 .arg(f.passes)
                 .arg(f.answered);
    // Seconds are rounded up to minutes: 1 second reads as 1 minute, 61 seconds as 2. Only exactly
    // 0 counts as no outage.
    if (f.outageSeconds == 0)
        lines << QStringLiteral("障害なし");
    else
        lines << QStringLiteral("障害 %1分（最長 %2）")
                     .arg((f.outageSeconds + 59) / 60)
                     .arg(durationText(f.longestOutage));
    return lines.join(QLatin1Char('\n'));
}

bool SpanChart::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // Names come from the user's files: never read as markup.
        const auto *help = static_cast<QHelpEvent *>(event);
        showLiteralToolTip(this, help, toolTipAt(help->pos()));
        return true;
    }
    return QWidget::event(event);
}

void SpanChart::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(event->rect(), Qt::white);
    p.setPen(Qt::black);
    if (m_summary && !m_summary->days.isEmpty())
        p.drawText(QRect(kMargin, 0, width() - 2 * kMargin, kTitle),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   m_summary->days.first().toString(QStringLiteral("yyyy/MM/dd")) + kRangeDash +
                       m_summary->days.last().toString(QStringLiteral("yyyy/MM/dd")) +
                       QStringLiteral("　%1 日").arg(m_summary->days.size()));
    // The note takes the place of the rows. With a summary the dates still stand above it and can
    // be clicked.
    if (!m_summary || m_summary->rows.isEmpty()) {
        if (m_summary)
            paintHeader(p);
        p.setPen(Qt::darkGray);
        p.drawText(QRect(0, headerHeight(), width(), std::max(height() - headerHeight() - kLegend, rowHeight())),
                   Qt::AlignCenter, m_note);
        paintLegend(p);
        return;
    }
    paintHeader(p);
    const QFontMetrics fm = fontMetrics();
    const int cw = cellWidth();
    // Measured with the widest text, so either all logged cells show their share or none does.
    const bool shareInCell = cw >= fm.horizontalAdvance(QStringLiteral("100.0%")) + 8;
    // Only rows touching the exposed area are drawn. With a header of 73 and rows of 23, an area
    // from 120 to 165 gives 47 / 23 = 2 and 92 / 23 = 4, so rows 2 to 4.
    const int first = std::max((event->rect().top() - headerHeight()) / rowHeight(), 0);
    const int last =
        std::min((event->rect().bottom() - headerHeight()) / rowHeight(), shownRows() - 1);
    const int nameRoom = cellsLeft() - kGap - kMargin;
    for (int r = first; r <= last; ++r) {
        const SummaryRow &row = m_summary->rows[r];
        const int top = headerHeight() + r * rowHeight();
        p.setPen(Qt::black);
        p.drawText(QRect(kMargin, top, nameRoom, rowHeight()), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(row.name, Qt::ElideRight, nameRoom));
        for (int d = 0; d < dayCount(); ++d) {
            const DayFigures &f = row.days[d];
            // A pixel of white around each cell: the grid the boundaries are drawn in.
            const QRect cell = cellRect(r, d).adjusted(1, 1, -1, -1);
            const QColor c = shareColor(shareOf(f));
            p.fillRect(cell, c);
            if (shareInCell && f.passes > 0) {
                // Lightness runs from 0 to 255. The red 0xE5, 0x73, 0x68 has (229 + 104) / 2 = 166
                // and so gets black text.
                p.setPen(c.lightness() < 140 ? Qt::white : Qt::black);
                p.drawText(cell, Qt::AlignCenter, shareText(f));
            }
        }
    }
    // Drawn after the cells, whose white margins would otherwise hide the lines. The week lines
    // start two text lines above the rows, at the day numbers.
    paintBoundaries(p, headerHeight() - (fm.height() + 2) * 2, headerHeight() + shownRows() * rowHeight());
    if (hasFocus() && m_day >= 0 && m_row < shownRows()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(cellRect(m_row, m_day).adjusted(1, 1, -1, -1));
    }
    if (hiddenRows() > 0) {
        p.setPen(Qt::darkGray);
        p.drawText(QRect(kMargin, headerHeight() + shownRows() * rowHeight(),
                         width() - 2 * kMargin, rowHeight()),
                   Qt::AlignLeft | Qt::AlignVCenter, hiddenRowsText(hiddenRows()));
    }
    paintLegend(p);
}

void SpanChart::paintHeader(QPainter &p)
{
    const QFontMetrics fm = fontMetrics();
    const int line = fm.height() + 2;
    QFont bold = font();
    bold.setBold(true);
    // Where the cells are as narrow as a date allows, the day numbers are set a little
    // smaller, so that two neighbours never read as one number.
    QFont number = font();
    if (cellWidth() < fm.horizontalAdvance(QStringLiteral("28")) + 6)
        number.setPointSizeF(font().pointSizeF() * 0.85);
    for (int d = 0; d < dayCount(); ++d) {
        const QDate date = m_summary->days[d];
        const QRect cell = cellRect(0, d);
        // The month where it begins, and over the first column.
        if (d == 0 || date.day() == 1) {
            p.setPen(Qt::black);
            p.setFont(bold);
            // Six cells wide, since a narrow cell cannot hold the month's name.
            p.drawText(QRect(cell.left() + 3, kTitle, 6 * cell.width(), line),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("%1月").arg(date.month()));
            p.setFont(font());
        }
        p.setPen(dateColor(date));
        p.setFont(number);
        p.drawText(QRect(cell.left(), kTitle + line, cell.width(), line), Qt::AlignCenter,
                   QString::number(date.day()));
        p.setFont(font());
        p.drawText(QRect(cell.left(), kTitle + 2 * line, cell.width(), line), Qt::AlignCenter,
                   weekdayText(date));
    }
}

void SpanChart::paintBoundaries(QPainter &p, int top, int bottom)
{
    // Before each Monday a thin line, before each first of a month a strong one from the
    // month's name down.
    for (int d = 1; d < dayCount(); ++d) {
        const QDate date = m_summary->days[d];
        // The pixels x - 1 and x are the white ones between two cells: the month line fills both,
        // the week line only x, and no colour is covered. A first that is also a Monday gets the
        // month line alone.
        const int x = cellRect(0, d).left();
        if (date.day() == 1)
            p.fillRect(QRect(x - 1, kTitle, 2, bottom - kTitle), kMonthLine);
        else if (date.dayOfWeek() == 1)
            p.fillRect(QRect(x, top, 1, bottom - top), kWeekLine);
    }
}

void SpanChart::paintLegend(QPainter &p)
{
    int x = kMargin;
    // Counted from the widget's bottom edge, not from the last row, with the 12 pixel squares
    // centred in the legend's height.
    const int y = height() - kLegend + (kLegend - 12) / 2;
    // Each step's colour is asked from shareColor at the step's own lower limit, so legend and
    // cells cannot drift apart.
    QList<std::pair<QColor, QString>> items;
    for (const ShareStep &s : shareSteps())
        items.append({shareColor(s.from), s.text});
    items.append({shareColor(std::nullopt), passStateText(std::nullopt)});
    p.setPen(Qt::black);
    p.drawText(QRect(x, y - 4, 200, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("応答率"));
    x += fontMetrics().horizontalAdvance(QStringLiteral("応答率")) + 10;
    for (const auto &[colour, text] : items) {
        p.fillRect(QRect(x, y, 12, 12), colour);
        p.setPen(Qt::black);
        const int w = fontMetrics().horizontalAdvance(text);
        p.drawText(QRect(x + 16, y - 4, w + 4, 20), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += 16 + w + 14;
    }
}

void SpanChart::choose(int day)
{
    if (m_summary && day >= 0 && day < dayCount())
        emit dayChosen(m_summary->days[day]);
}

void SpanChart::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int d = dayAt(pos.x());
    const int r = rowAt(pos.y());
    // Cleared first, so that a press turned down below, such as another button while the left one
    // is held, also calls off the pending click.
    m_pressedDay = -1;
    if (event->button() != Qt::LeftButton || d < 0 || (r < 0 && !dateRect(d).contains(pos)))
        return;
    m_pressedDay = d;
    m_day = d;
    // A press on a date has no row and leaves the current one as it was.
    if (r >= 0)
        m_row = r;
    update();
}

void SpanChart::mouseReleaseEvent(QMouseEvent *event)
{
    // The click counts only if it ends in the column where it began; the row may differ, as only
    // the day is chosen. Dragging to another day cancels it.
    const int pressed = std::exchange(m_pressedDay, -1);
    if (event->button() == Qt::LeftButton && pressed >= 0 &&
        dayAt(event->position().toPoint().x()) == pressed)
        choose(pressed);
}

void SpanChart::keyPressEvent(QKeyEvent *event)
{
    const int days = dayCount(), rows = shownRows();
    // The base class ignores the key, which lets the parent widget have it.
    if (days == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        m_day = std::max(m_day - 1, 0);
        break;
    case Qt::Key_Right:
        m_day = std::min(m_day + 1, days - 1);
        break;
    case Qt::Key_Up:
        m_row = std::max(m_row - 1, 0);
        break;
    case Qt::Key_Down:
        m_row = std::clamp(m_row + 1, 0, std::max(rows - 1, 0));
        break;
    case Qt::Key_Home:
        m_day = 0;
        break;
    case Qt::Key_End:
        m_day = days - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Works without rows too, as only a day is asked for.
        choose(m_day);
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    update();
    if (rows > 0) {
        // The hover text of the cell the keys moved to, where the cell is.
        const QRect cell = cellRect(m_row, m_day);
        // Sent before the tooltip is placed: a directly connected slot may scroll this widget, and
        // mapToGlobal must see the position after that.
        emit currentCellMoved(cell);
        QToolTip::showText(mapToGlobal(cell.bottomLeft()), literalToolTip(toolTipAt(cell.center())), this);
    }
}

void SpanChart::focusInEvent(QFocusEvent *event)
{
    // The frame around the current cell is painted only with focus, so gaining or losing it needs
    // a repaint.
    update();
    QWidget::focusInEvent(event);
}

void SpanChart::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

} // namespace quorvel
