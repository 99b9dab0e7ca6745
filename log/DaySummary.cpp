/*
 * Reads a set of day files on several threads and turns the readings into figures per point and
 * day, which can be written out as a table. The constructor looks up what the cache holds, then
 * starts threads that share one State: they draw days from a counter, and the last to end
 * summarises, if asked to, and sets `done`. Readings and summary are written before `done`, so
 * they may be taken only after finished() has returned true. The threads hold the State by shared
 * pointer, so a dropped task leaves them nothing dangling.
 */
#include "log/DaySummary.h"

#include "log/CsvExport.h"
#include "log/DayCache.h"
#include "log/LogReadTask.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <thread>

namespace quorvel
{

// Goes through the days in order, so a row's address ends as the one of the latest day its point
// appears in. A point that is absent on a day keeps zero figures there.
SpanSummary summariseDays(const QList<QDate> &days,
                          const std::vector<std::shared_ptr<const LogFileRead>> &reads,
                          const QList<RunPart> &runParts)
{
    SpanSummary s;
    s.days = days;
    const qsizetype count = days.size();
    QHash<QString, qsizetype> index;
    for (qsizetype d = 0; d < count; ++d) {
        const QDate day = days[d];
        // `reads` may be shorter than `days` or hold nulls where reading was cancelled; such a day
        // still gets a status, so that `status` keeps the same indexes as `days`.
        const LogFileRead *read = d < qsizetype(reads.size()) ? reads[size_t(d)].get() : nullptr;
        if (!read) {
            s.status << LogFileRead::Cancelled;
            continue;
        }
        const RunPart *run = nullptr;
        for (const RunPart &p : runParts)
            if (p.day == day)
                run = &p;
        s.status << read->status;
        const DayHistory *history = &read->history;
        // The reading is const and may be shared with the cache, so this run's part is appended to
        // a copy. It is declared out here because `history` points to it until the rows are done.
        DayHistory joined;
        if (run) {
            joined = read->history;
            joined.append(run->history);
            history = &joined;
        }
        s.skipped += history->skipped();
        for (const HistoryRow &r : history->rows()) {
            auto it = index.constFind(r.name);
            if (it == index.constEnd()) {
                it = index.insert(r.name, s.rows.size());
                // A new row gets an element for every day at once, so `days[d]` is valid even when
                // the point first turns up late in the span.
                s.rows.append({r.name, r.address, QList<DayFigures>(count)});
            }
            SummaryRow &row = s.rows[*it];
            row.address = r.address;
            DayFigures &f = row.days[d];
            f.passes = r.passes;
            f.answered = r.answered;
            f.address = r.address;
            // An outage spans failing runs that touch, whatever their state: not answered from 100
            // to 160 and unknown host from 160 to 200 count as one outage of 100 s.
            for (const Outage &o : r.outages()) {
                f.outageSeconds += o.end - o.start;
                f.longestOutage = std::max(f.longestOutage, o.end - o.start);
            }
        }
    }
    return s;
}

QByteArray spanCsv(const SpanSummary &span, const QStringList &points)
{
    QByteArray csv("\xEF\xBB\xBF");
    const auto line = [&csv](const QStringList &fields) {
        for (qsizetype k = 0; k < fields.size(); ++k) {
            if (k > 0)
                csv += ',';
            csv += csvField(fields[k]);
        }
        csv += "\r\n";
    };
    line({QStringLiteral("日付"), QStringLiteral("番号"), QStringLiteral("監視ポイント"),
          QStringLiteral("アドレス"), QStringLiteral("回数"), QStringLiteral("応答あり"),
          QStringLiteral("応答率(%)"), QStringLiteral("障害(分)"),
          QStringLiteral("最長の障害(秒)")});
    for (qsizetype d = 0; d < span.days.size(); ++d) {
        const QString date = span.days[d].toString(QStringLiteral("yyyy/MM/dd"));
        for (const SummaryRow &row : span.rows) {
            const DayFigures &f = row.days[d];
            // The number is the name's first position in `points`, counted from 0. An unnamed row
            // is kept from matching an empty entry there, and it gets an empty field like a name
            // not in the table.
            const qsizetype k = row.name.isEmpty() ? -1 : points.indexOf(row.name);
            QStringList fields{date, k < 0 ? QString() : QString::number(k), row.name,
                               f.passes > 0 ? f.address : row.address,
                               QString::number(f.passes)};
            // Minutes are rounded up, so that a short outage does not show as 0: 60 s gives 119 /
            // 60 = 1, and 61 s gives 120 / 60 = 2. Without passes, four empty fields keep the
            // columns in line.
            if (f.passes > 0)
                fields << QString::number(f.answered)
                       << QString::number(f.answeredShare() * 100, 'f', 1)
                       << QString::number((f.outageSeconds + 59) / 60)
                       << QString::number(f.longestOutage);
            else
                fields << QString() << QString() << QString() << QString();
            line(fields);
        }
    }
    return csv;
}

struct DayReads::State {
    QList<Request> requests;
    // Both have the indexes of `requests`. A thread writes only the element whose number it drew,
    // which needs no lock as long as the vector is not resized while threads run.
    std::vector<std::shared_ptr<const LogFileRead>> held, reads;
    QList<RunPart> runParts;
    bool summarise = false;
    SpanSummary summary;
    std::atomic<bool> cancel{false};
    std::atomic<qsizetype> next{0};
    std::atomic<int> working{0};
    std::atomic<bool> done{false};
};

namespace
{

// One reading thread: takes the next day not yet taken until none is left; the last thread
// to end summarises.
void readDays(const std::shared_ptr<DayReads::State> &state)
{
    for (;;) {
        // Each number goes to one thread only. After a cancel the number just drawn is given up
        // and its reading stays null.
        const qsizetype k = state->next.fetch_add(1);
        if (k >= state->requests.size() || state->cancel.load())
            break;
        const DayReads::Request &r = state->requests[k];
        state->reads[size_t(k)] =
            DayCache::refresh(r.path, r.day, r.until, state->held[size_t(k)], &state->cancel);
    }
    // fetch_sub returns the value before the subtraction: three threads see 3, 2 and 1, and the
    // one that sees 1 knows that all the readings are in.
    if (state->working.fetch_sub(1) != 1)
        return;
    if (state->summarise && !state->cancel.load()) {
        QList<QDate> days;
        for (const DayReads::Request &r : state->requests)
            days << r.day;
        state->summary = summariseDays(days, state->reads, state->runParts);
    }
    // Set after a cancel too, with the summary left empty.
    state->done.store(true, std::memory_order_release);
}

} // namespace

DayReads::DayReads(const DayCache &cache, QList<Request> requests)
    : DayReads(cache, std::move(requests), {}, false)
{
}

DayReads::DayReads(const DayCache &cache, QList<Request> requests, QList<RunPart> runParts)
    : DayReads(cache, std::move(requests), std::move(runParts), true)
{
}

DayReads::DayReads(const DayCache &cache, QList<Request> requests, QList<RunPart> runParts,
                   bool summarise)
    : m_state(std::make_shared<State>())
{
    State &s = *m_state;
    s.summarise = summarise;
    s.requests = std::move(requests);
    s.runParts = std::move(runParts);
    s.reads.resize(size_t(s.requests.size()));
    for (const Request &r : s.requests)
        s.held.push_back(cache.held(r.path, r.day, r.until));
    const int hardware = int(std::max(std::thread::hardware_concurrency(), 2u));
    // Three days on 16 cores take 3 threads, 31 days take 8. An empty request list still starts
    // one, as otherwise nobody would set `done`.
    const int threads = int(std::clamp<qsizetype>(
        std::min<qsizetype>(s.requests.size(), std::min(hardware, kThreadsLimit)), 1,
        kThreadsLimit));
    // Has to be the full count before the first thread starts, or a quick thread could take itself
    // for the last one.
    s.working = threads;
    for (int t = 0; t < threads; ++t)
        runOnReadingThread([state = m_state] { readDays(state); });
}

DayReads::~DayReads()
{
    m_state->cancel = true;
}

bool DayReads::finished() const
{
    return m_state->done.load(std::memory_order_acquire);
}

const std::vector<std::shared_ptr<const LogFileRead>> &DayReads::reads() const
{
    return m_state->reads;
}

const SpanSummary &DayReads::summary() const
{
    return m_state->summary;
}

void DayReads::keepIn(DayCache &cache) const
{
    for (qsizetype k = 0; k < m_state->requests.size(); ++k) {
        const Request &r = m_state->requests[k];
        cache.keep(r.path, r.day, r.until, m_state->reads[size_t(k)]);
    }
}

} // namespace quorvel
