#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel
{

// How a point came out of one pass, as its log line tells it.
enum class PassState : quint8 { Answered, NotAnswered, UnknownHost };

constexpr qint32 kSecondsPerDay = 86400;

// The state in the legend's words; no state is "no pass logged".
QString passStateText(std::optional<PassState> state);

// A span of passes of equal state, in seconds since the day's midnight, end exclusive.
struct StateRun {
    qint32 start = 0;
    qint32 end = 0;
    PassState state = PassState::Answered;
    bool operator==(const StateRun &) const = default;
};

// Failed passes (not answered or unknown host) one after another, without a span in
// which no pass was logged.
struct Outage {
    qint32 start = 0;
    qint32 end = 0;
    bool operator==(const Outage &) const = default;
};

// The share of passes that were answered, 0 to 1; 0 when there was no pass.
inline double answeredShare(int answered, int passes)
{
    return passes > 0 ? double(answered) / passes : 0.0;
}

// One point's day: the runs of equal state, never one entry per pass, so its size grows
// with the number of state changes and gaps.
struct HistoryRow {
    QString name;
    QString address; // the latest one seen; a changed address stays in the row
    QList<StateRun> runs;
    int passes = 0;
    int answered = 0;
    qint32 lastSeen = -1; // time of the latest pass
    qint32 spacing = 0;   // seconds between the latest two passes, 0 while unknown
    bool jumped = false;  // the clock jumped ahead since the latest pass

    QList<Outage> outages() const;
    // The run covering the time, or null where no pass was logged.
    const StateRun *runAt(qint32 seconds) const;
    double answeredShare() const { return quorvel::answeredShare(answered, passes); }
};

// The passes of one day per point, rows in the order their names were first seen.
class DayHistory
{
public:
    explicit DayHistory(QDate day = QDate()) : m_day(day) {}

    QDate day() const { return m_day; }
    const QList<HistoryRow> &rows() const { return m_rows; }
    const HistoryRow *row(const QString &name) const;
    int skipped() const { return m_skipped; }
    bool isEmpty() const { return m_rows.isEmpty(); }

    // A pass of one point at the given second of the day. A pass covers the time up to the
    // next pass of its point, unless that comes so much later than the spacing so far that
    // monitoring must have stopped in between; then the gap shows that no pass was logged.
    // A time before the row's latest pass (a clock set back) is taken as stamped: from that
    // time on, the row's runs are those of this pass and the ones after it (the passes before
    // stay counted in the row's figures).
    void addPass(const QString &name, const QString &address, PassState state, qint32 seconds);
    // The same for the row of rowIndex(name), for a reader that looks each name up once.
    void addPassAt(qsizetype row, const QString &address, PassState state, qint32 seconds);
    // The number of the name's row, a new row at the end for a name not seen yet.
    qsizetype rowIndex(const QString &name);
    void addSkipped(int lines) { m_skipped += lines; }
    // The wall clock jumped ahead of the steady clock since the latest passes: no run
    // reaches over the jump to the next pass, so no length grows by the jump.
    void clockJumped();
    // Appends a later part of the same day (what this run saw after the file's part).
    void append(const DayHistory &later);

    // The longest pause between two passes that still counts as monitoring going on.
    static qint32 gapLimit(qint32 spacing);

private:
    HistoryRow &rowFor(const QString &name);
    QDate m_day;
    QList<HistoryRow> m_rows;
    QHash<QString, qsizetype> m_index;
    int m_skipped = 0;
};

} // namespace quorvel
