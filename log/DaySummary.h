#pragma once

#include "log/LogLayout.h"

#include "log/DailyLogReader.h"
#include "log/DayHistory.h"

#include <QList>

#include <atomic>
#include <memory>
#include <vector>

namespace quorvel
{

class DayCache;

// One point's figures for one day.
struct DayFigures {
    int passes = 0;
    int answered = 0;
    qint32 outageSeconds = 0;
    qint32 longestOutage = 0; // seconds
    QString address;          // the latest one of the day
    double answeredShare() const { return quorvel::answeredShare(answered, passes); }
};

struct SummaryRow {
    QString name, address;
    QList<DayFigures> days; // one per day of the span
};

// The days up to `last`, oldest first, per point: the 週 / 月 view.
struct SpanSummary {
    QList<QDate> days;
    QList<LogFileRead::Status> status; // per day
    QList<SummaryRow> rows;            // in the order names were first seen
    int skipped = 0;
};

// This run's part of a day, taken after the file's part.
struct RunPart {
    QDate day;
    DayHistory history;
    qint32 until = 0;
};

// The days' readings (one per day, oldest first) with this run's parts joined, per point.
SpanSummary summariseDays(const QList<QDate> &days,
                          const std::vector<std::shared_ptr<const LogFileRead>> &reads,
                          const QList<RunPart> &runParts);

// The span as a table: a header line, then a line per point and day, oldest day first:
// the date, the point's number in the point table (as the day's CSV has it), name, address,
// passes, answered passes, the answered share in percent, outage minutes and the longest
// outage in seconds; a day without a record has no figures. UTF-8 with a byte order mark,
// lines ending CR LF.
QByteArray spanCsv(const SpanSummary &span, const QStringList &points);


// Reads days on reading threads, several at once, each checked against what the window's
// DayCache held for it (DayCache::refresh); optionally summarises them there too. The
// window asks finished() (from its own thread, e.g. on a timer), then keeps the readings in
// its cache (keepIn) and takes the results. Dropping the task cancels what is under way.
class DayReads
{
public:
    struct Request {
        QString path;
        QDate day;
        qint32 until = std::numeric_limits<qint32>::max();
    };
    // The cache is only looked at here, on the calling thread.
    DayReads(const DayCache &cache, QList<Request> requests);
    // The same, with the days summarised (oldest first) after their reading.
    DayReads(const DayCache &cache, QList<Request> requests, QList<RunPart> runParts);
    ~DayReads();
    DayReads(const DayReads &) = delete;
    DayReads &operator=(const DayReads &) = delete;

    bool finished() const;
    // Once finished: the readings in the order asked, and the summary when one was asked for.
    const std::vector<std::shared_ptr<const LogFileRead>> &reads() const;
    const SpanSummary &summary() const;
    // Keeps the readings in the cache; on the cache's thread, once finished.
    void keepIn(DayCache &cache) const;

    // Reading threads for one task at most.
    static constexpr int kThreadsLimit = 8;

    struct State;

private:
    DayReads(const DayCache &cache, QList<Request> requests, QList<RunPart> runParts,
             bool summarise);
    std::shared_ptr<State> m_state;
};

} // namespace quorvel
