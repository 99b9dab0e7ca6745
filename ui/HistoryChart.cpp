/*
 * Draws one day's pass records as horizontal bars and turns mouse positions back into times. The
 * visible span m_from..m_to and the rectangle from barsArea() are the basis of all the geometry:
 * xAt() and timeAt() convert between seconds and pixels, and painting, hovering and dragging go
 * through them. A drag keeps its two pixel ends until release, when they become times for
 * setSpan(), which repaints and emits spanChanged. Painting picks between two ways of filling a
 * bar, depending on how many seconds fall on one pixel column.
 */
#include "ui/HistoryChart.h"

#include "core/Vocabulary.h"
#include "ui/PlainText.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <vector>

namespace quorvel
{

namespace
{

// Pixel heights stacked from the top: title, axis, rows, legend. The bars start at 22 + 18 = 40,
// and a 14 pixel bar in a 24 pixel row has 5 pixels above and below it. sizeHint() adds up the
// same parts, so a new band has to be counted there as well.
constexpr int kMargin = 8;
constexpr int kTitle = 22;
constexpr int kAxis = 18;
constexpr int kRowHeight = 24;
constexpr int kBar = 14;
constexpr int kLegend = 26;
constexpr qint32 kShortestSpan = 60;

const std::optional<PassState> kLegendStates[] = {PassState::Answered, PassState::NotAnswered,
                                                  PassState::UnknownHost, std::nullopt};

} // namespace

QString hiddenRowsText(int hidden)
{
    return QStringLiteral("ほかに %1 の監視ポイントの記録があります（表示は先頭の %2 まで）。")
        .arg(hidden)
        .arg(HistoryChart::kShownRowsLimit);
}

// A state added to PassState needs a case here, or it gets an invalid colour. paintShares() also
// has room for just three states.
QColor historyColor(std::optional<PassState> state)
{
    if (!state)
        return QColor(0xDD, 0xDD, 0xDD);
    switch (*state) {
    case PassState::Answered:
        return QColor(0x2E, 0xA0, 0x43);
    case PassState::NotAnswered:
        return QColor(0xD9, 0x30, 0x25);
    case PassState::UnknownHost:
        return QColor(0xF0, 0xA8, 0x00);
    }
    return QColor();
}

QString historyStateText(std::optional<PassState> state)
{
    return passStateText(state);
}

// Hours are not padded and do not wrap: 32703 gives 9:05:03. Callers rely on the seconds taking
// exactly three characters when they cut them off with chopped(3).
QString historyTimeText(qint32 s)
{
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString historyLengthText(qint32 s)
{
    return durationText(s);
}

HistoryChart::HistoryChart(QWidget *parent) : QWidget(parent)
{
    // Without tracking, move events arrive only while a button is held, and hovering would show
    // nothing.
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent() has to fill the whole exposed area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Keeps the pointer, so the history must outlive its use here or be replaced by another call. The
// zoomed span is left as it was.
void HistoryChart::setHistory(const DayHistory *history, const QString &note)
{
    m_history = history;
    m_note = note;
    // The name column is at least as wide as this word, so it does not collapse for short names or
    // no rows, and it is capped at 200 pixels. Longer names are elided in paintRow().
    int w = fontMetrics().horizontalAdvance(QStringLiteral("ループバック"));
    if (m_history)
        for (const HistoryRow &r : m_history->rows().first(shownRows()))
            w = std::max(w, fontMetrics().horizontalAdvance(r.name));
    m_nameWidth = std::min(w, 200) + 2; // elidedText wants a little more than the advance
    // The row count feeds sizeHint(), so a surrounding layout has to ask again.
    updateGeometry();
    update();
}

void HistoryChart::setSpan(qint32 from, qint32 to)
{
    // The start is clamped first, leaving room for the shortest span, so the bounds for the end
    // are always in order. A request for 86390..86400 becomes 86340..86400. The span therefore
    // never reaches zero, which xAt() and others divide by.
    from = std::clamp(from, 0, kSecondsPerDay - kShortestSpan);
    to = std::clamp(to, from + kShortestSpan, kSecondsPerDay);
    // An unchanged span emits nothing, so a slot that feeds spanChanged back into setSpan() does
    // not loop.
    if (from == m_from && to == m_to)
        return;
    m_from = from;
    m_to = to;
    update();
    emit spanChanged(m_from, m_to);
}

int HistoryChart::shownRows() const
{
    return m_history ? int(std::min<qsizetype>(m_history->rows().size(), kShownRowsLimit)) : 0;
}

int HistoryChart::hiddenRows() const
{
    return m_history ? int(m_history->rows().size()) - shownRows() : 0;
}

// The bars lie between the name column and the percentage column. The width never drops below 10,
// even in a very narrow widget, because other methods divide by it. The height is 0 when there are
// no rows.
QRect HistoryChart::barsArea() const
{
    const int left = kMargin + m_nameWidth + 10;
    const int right =
        width() - kMargin - fontMetrics().horizontalAdvance(QStringLiteral("100.0%")) - 10;
    const int rows = shownRows();
    return QRect(QPoint(left, kTitle + kAxis),
                 QSize(std::max(right - left, 10), rows * kRowHeight));
}

int HistoryChart::rowTop(int row) const
{
    return barsArea().top() + row * kRowHeight;
}

int HistoryChart::rowAt(int y) const
{
    const QRect a = barsArea();
    // QRect::bottom() is the last pixel inside the rectangle, hence the + 1 for an exclusive end.
    if (!m_history || a.height() == 0 || y < a.top() || y >= a.bottom() + 1)
        return -1;
    return (y - a.top()) / kRowHeight;
}

// Computed in double, as seconds times width could lose precision or range in integers. The time
// m_to maps to one pixel past a.right(), which suits its use as an exclusive end.
int HistoryChart::xAt(const QRect &a, qint32 seconds) const
{
    return int(a.left() + double(seconds - m_from) * a.width() / (m_to - m_from));
}

QPoint HistoryChart::pointAt(int row, qint32 seconds) const
{
    return QPoint(xAt(barsArea(), seconds), rowTop(row) + kRowHeight / 2);
}

qint32 HistoryChart::timeAt(int x) const
{
    const QRect a = barsArea();
    const double t = m_from + double(x - a.left()) * (m_to - m_from) / a.width();
    // The span is half open, so the last second returned is m_to - 1, also for positions right of
    // the bars.
    return std::clamp(qint32(t), m_from, m_to - 1);
}

QSize HistoryChart::sizeHint() const
{
    // Room for two rows is kept even when there are fewer, so the note for an empty history has
    // space.
    const int rows = std::max(shownRows(), 2);
    return QSize(760, kTitle + kAxis + rows * kRowHeight + (hiddenRows() > 0 ? kRowHeight : 0) +
                          kLegend + kMargin);
}

QSize HistoryChart::minimumSizeHint() const
{
    return QSize(400, sizeHint().height());
}

QString HistoryChart::toolTipAt(const QPoint &pos) const
{
    const int r = rowAt(pos.y());
    const QRect a = barsArea();
    if (r < 0 || r >= shownRows() || pos.x() < a.left() || pos.x() > a.right())
        return QString();
    const HistoryRow &row = m_history->rows()[r];
    const qint32 t = timeAt(pos.x());
    const StateRun *run = row.runAt(t);
    // These defaults hold for a gap before the first run or after the last one. With runs 0..100
    // and 160..300, a time of 130 has no run: the first sets from to 100, the second sets to to
    // 160 and ends the search. This relies on the runs being in time order.
    qint32 from = 0, to = kSecondsPerDay;
    if (run) {
        from = run->start;
        to = run->end;
    } else {
        // The span with no pass logged: from the run before to the run after.
        for (const StateRun &x : row.runs) {
            if (x.end <= t)
                from = x.end;
            else if (x.start > t) {
                to = x.start;
                break;
            }
        }
    }
    return QStringLiteral("%1\n%2　%3\n%4%5%6")
        .arg(pointText(row.name, row.address), historyTimeText(t),
             historyStateText(run ? std::optional(run->state) : std::nullopt),
             historyTimeText(from), kRangeDash, historyTimeText(to));
}

bool HistoryChart::event(QEvent *event)
{
    // The hover text as the help system asks for it too (a held pointer, a test).
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        showLiteralToolTip(this, help, toolTipAt(help->pos()));
        return true;
    }
    return QWidget::event(event);
}

void HistoryChart::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(event->rect(), Qt::white);
    p.setPen(Qt::black);
    const QRect a = barsArea();
    // Cuts ":SS" off, leaving hours and minutes.
    QString title = historyTimeText(m_from).chopped(3) + kRangeDash +
                    historyTimeText(m_to).chopped(3);
    if (m_history && m_history->day().isValid())
        title =
            m_history->day().toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral("　") + title;
    p.drawText(QRect(kMargin, 0, width() - 2 * kMargin, kTitle), Qt::AlignLeft | Qt::AlignVCenter,
               title);
    if (!m_history || m_history->isEmpty()) {
        p.setPen(Qt::darkGray);
        p.drawText(QRect(0, kTitle, width(), height() - kTitle - kLegend), Qt::AlignCenter, m_note);
    } else {
        // Row numbers come from the exposed rectangle. With bars starting at 40, an area from 100
        // to 160 gives 60 / 24 = 2 and 120 / 24 = 5, so rows 2 to 5 are painted. Both ends are
        // limited to rows that exist.
        paintAxis(p, a);
        // Only the rows that the area being painted touches: in a scroll area, a few of them.
        const int first = std::max((event->rect().top() - a.top()) / kRowHeight, 0);
        const int last = std::min((event->rect().bottom() - a.top()) / kRowHeight, shownRows() - 1);
        for (int r = first; r <= last; ++r)
            paintRow(p, m_history->rows()[r], rowTop(r), a);
        if (hiddenRows() > 0) {
            p.setPen(Qt::darkGray);
            p.drawText(QRect(kMargin, a.bottom() + 1, width() - 2 * kMargin, kRowHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, hiddenRowsText(hiddenRows()));
        }
    }
    // Drawn after the rows and translucent, so the bars stay visible beneath the selection. A
    // value of -1 means no drag is under way.
    if (m_dragFrom >= 0 && m_dragTo >= 0) {
        const QRect band(QPoint(std::min(m_dragFrom, m_dragTo), a.top() - kAxis),
                         QPoint(std::max(m_dragFrom, m_dragTo), std::max(a.bottom(), a.top())));
        p.fillRect(band, QColor(0x30, 0x60, 0xC0, 60));
    }
    paintLegend(p);
}

void HistoryChart::paintAxis(QPainter &p, const QRect &a)
{
    // The finest step that leaves room for the labels.
    static constexpr qint32 steps[] = {60, 300, 600, 900, 1800, 3600, 7200, 10800, 21600};
    const int labelWidth = fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 12;
    // The coarsest step stands when none is wide enough. For a whole day on 720 pixels with 42
    // pixel labels, 3600 gives 30 pixels and fails, 7200 gives 60 and is taken.
    qint32 step = steps[std::size(steps) - 1];
    for (qint32 s : steps) {
        if (double(s) * a.width() / (m_to - m_from) >= labelWidth) {
            step = s;
            break;
        }
    }
    // Starts at the first multiple of step not before m_from, so labels fall on round times: from
    // 32703 with a step of 600 the first is 33000, 9:10. The end of the span is included.
    for (qint32 t = (m_from + step - 1) / step * step; t <= m_to; t += step) {
        const int x = xAt(a, t);
        p.setPen(QColor(0xB0, 0xB0, 0xB0));
        p.drawLine(x, a.top() - 3, x, a.bottom());
        p.setPen(Qt::black);
        p.drawText(QRect(x - labelWidth / 2, a.top() - kAxis, labelWidth, kAxis - 3),
                   Qt::AlignHCenter | Qt::AlignBottom, historyTimeText(t).chopped(3));
    }
}

void HistoryChart::paintRow(QPainter &p, const HistoryRow &row, int top, const QRect &a)
{
    const QRect bar(a.left(), top + (kRowHeight - kBar) / 2, a.width(), kBar);
    p.setPen(Qt::black);
    p.drawText(QRect(kMargin, top, a.left() - kMargin - 10, kRowHeight),
               Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(row.name, Qt::ElideRight, a.left() - kMargin - 10));
    p.drawText(QRect(a.right() + 10, top, width() - a.right() - 10 - kMargin, kRowHeight),
               Qt::AlignRight | Qt::AlignVCenter,
               QString::number(row.answeredShare() * 100, 'f', 1) + QLatin1Char('%'));
    // Where a pixel column holds at most a few passes, each pass is drawn; where it holds
    // many, the column is drawn by the share of each state in it.
    const double secondsPerColumn = double(m_to - m_from) / a.width();
    // With a spacing of 30 the limit is 120 seconds per column: a whole day on 720 pixels is just
    // at it and draws passes, on 600 pixels it is 144 and draws shares. The max keeps a spacing of
    // 0 from making the limit 0.
    if (secondsPerColumn <= 4.0 * std::max(row.spacing, 1))
        paintPasses(p, row, bar);
    else
        paintShares(p, row, bar);
}

void HistoryChart::paintPasses(QPainter &p, const HistoryRow &row, const QRect &bar)
{
    // Time covered by no run keeps this grey.
    p.fillRect(bar, historyColor(std::nullopt));
    // Failures last and at least a pixel wide, so a short outage on a long span still shows.
    for (bool failures : {false, true}) {
        for (const StateRun &run : row.runs) {
            if ((run.state != PassState::Answered) != failures || run.end <= m_from ||
                run.start >= m_to)
                continue;
            const int x0 = xAt(bar, std::max(run.start, m_from));
            const int x1 = xAt(bar, std::min(run.end, m_to));
            p.fillRect(QRect(x0, bar.top(), std::max(x1 - x0, 1), bar.height()),
                       historyColor(run.state));
        }
    }
}

void HistoryChart::paintShares(QPainter &p, const HistoryRow &row, const QRect &bar)
{
    // Seconds of each state inside each column, from one walk over the runs.
    const int columns = bar.width();
    const double perColumn = double(m_to - m_from) / columns;
    // Indexed by the numeric value of PassState, which must run from 0 to 2 in the order the
    // structured binding below unpacks: answered, not answered, unknown host.
    std::vector<std::array<float, 3>> seconds(size_t(columns), {0, 0, 0});
    // Binary search for the first run that ends after m_from. It needs the runs sorted and not
    // overlapping.
    auto from = std::lower_bound(row.runs.cbegin(), row.runs.cend(), m_from,
                                 [](const StateRun &r, qint32 t) { return r.end <= t; });
    for (auto run = from; run != row.runs.cend() && run->start < m_to; ++run) {
        const double s = std::max(run->start, m_from) - m_from;
        const double e = std::min(run->end, m_to) - m_from;
        const int c0 = std::clamp(int(s / perColumn), 0, columns - 1);
        // A run reaching m_to gives an index equal to columns, one too many, so it is clamped.
        const int c1 = std::clamp(int(e / perColumn), 0, columns - 1);
        for (int c = c0; c <= c1; ++c) {
            // With 100 seconds per column, a run from 150 to 320 covers columns 1 to 3 and adds
            // 50, 100 and 20 seconds.
            const double overlap = std::min(e, (c + 1) * perColumn) - std::max(s, c * perColumn);
            if (overlap > 0)
                seconds[size_t(c)][size_t(run->state)] += float(overlap);
        }
    }
    const int tick = std::max(bar.height() / 4, 2);
    // Columns of equal look are drawn as one rectangle.
    int spanStart = 0;
    QColor spanBase, spanTick;
    // Paints the columns from spanStart up to, but not including, end. The call at column 0 finds
    // an empty range and returns before the unset colours are used.
    const auto flush = [&](int end) {
        if (end <= spanStart)
            return;
        const QRect r(bar.left() + spanStart, bar.top(), end - spanStart, bar.height());
        p.fillRect(r, spanBase);
        if (spanTick.isValid())
            p.fillRect(QRect(r.left(), r.top(), r.width(), tick), spanTick);
    };
    for (int c = 0; c < columns; ++c) {
        const auto &[answered, down, unknown] = seconds[size_t(c)];
        const float failed = down + unknown;
        const auto failure = down >= unknown ? PassState::NotAnswered : PassState::UnknownHost;
        QColor base, mark;
        // Tested before the shares are compared. For 300 second columns, 40 answered and 100
        // failed make 140, below 150, so the column is grey; 200 and 40 make it green.
        if (answered + failed < perColumn / 2)
            base = historyColor(std::nullopt); // mostly no pass logged
        else if (failed > answered)
            base = historyColor(failure); // mostly down: solid
        else
            base = historyColor(PassState::Answered);
        // Also true for a grey column, so a failure among mostly unlogged time still gets its
        // tick.
        if (failed > 0 && base != historyColor(failure))
            mark = historyColor(failure); // a miss in a column that mostly answered
        if (c == 0 || base != spanBase || mark != spanTick) {
            flush(c);
            spanStart = c;
            spanBase = base;
            spanTick = mark;
        }
    }
    // The loop paints a span only when the look changes, so the last one is still open here.
    flush(columns);
}

void HistoryChart::paintLegend(QPainter &p)
{
    int x = kMargin;
    const int y = height() - kLegend + (kLegend - 12) / 2;
    for (const std::optional<PassState> &s : kLegendStates) {
        p.fillRect(QRect(x, y, 12, 12), historyColor(s));
        p.setPen(Qt::black);
        const QString text = historyStateText(s);
        const int w = fontMetrics().horizontalAdvance(text);
        p.drawText(QRect(x + 16, y - 4, w + 4, 20), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += 16 + w + 18;
    }
}

void HistoryChart::mousePressEvent(QMouseEvent *event)
{
    const QRect a = barsArea();
    // Both ends start equal, so a press without movement has no length and does not zoom on
    // release.
    if (event->button() == Qt::LeftButton && m_history && !m_history->isEmpty() &&
        event->position().x() >= a.left() && event->position().x() <= a.right())
        m_dragFrom = m_dragTo = int(event->position().x());
}

void HistoryChart::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_dragFrom >= 0) {
        const QRect a = barsArea();
        // The pointer may leave the bars during a drag; the selection stops at their edges.
        m_dragTo = std::clamp(pos.x(), a.left(), a.right());
        update();
        return;
    }
    const QString tip = toolTipAt(pos);
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), literalToolTip(tip), this);
}

void HistoryChart::mouseReleaseEvent(QMouseEvent *)
{
    if (m_dragFrom < 0)
        return;
    const int from = std::min(m_dragFrom, m_dragTo), to = std::max(m_dragFrom, m_dragTo);
    // Cleared before setSpan(), so a slot on spanChanged finds the drag finished.
    m_dragFrom = m_dragTo = -1;
    update();
    // Under 4 pixels counts as a click. Both times are computed with the old span before setSpan()
    // changes it.
    if (to - from >= 4)
        setSpan(timeAt(from), timeAt(to));
}

void HistoryChart::mouseDoubleClickEvent(QMouseEvent *)
{
    // Qt sends another release after the double-click; with the drag cleared, mouseReleaseEvent()
    // ignores it.
    m_dragFrom = m_dragTo = -1;
    setSpan(0, kSecondsPerDay);
}

void HistoryChart::leaveEvent(QEvent *)
{
    QToolTip::hideText();
}

} // namespace quorvel
