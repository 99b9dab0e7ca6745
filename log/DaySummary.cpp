#include "log/DaySummary.h"

#include "log/DayCache.h"
#include "log/LogReadTask.h"

#include <QDir>
#include <QHash>

namespace quorvel
{

SpanSummary summariseDays(const QString &logFolder, QDate last, int count,
                          const QList<RunPart> &runParts, const std::atomic<bool> *cancel)
{
    SpanSummary s;
    QHash<QString, qsizetype> index;
    for (int k = count - 1; k >= 0; --k)
        s.days << last.addDays(-k);
    for (qsizetype d = 0; d < s.days.size(); ++d) {
        if (cancel && cancel->load()) {
            s.status << LogFileRead::Cancelled;
            continue;
        }
        const QDate day = s.days[d];
        const RunPart *run = nullptr;
        for (const RunPart &p : runParts)
            if (p.day == day)
                run = &p;
        const QString path = QDir(logFolder).filePath(
            day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log"));
        const std::shared_ptr<const LogFileRead> read = DayCache::shared().read(
            path, day, run ? run->until : std::numeric_limits<qint32>::max(), cancel);
        s.status << read->status;
        const DayHistory *history = &read->history;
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
                s.rows.append({r.name, r.address, QList<DayFigures>(count)});
            }
            SummaryRow &row = s.rows[*it];
            row.address = r.address;
            DayFigures &f = row.days[d];
            f.passes = r.passes;
            f.answered = r.answered;
            for (const Outage &o : r.outages())
                f.outageSeconds += o.end - o.start;
        }
    }
    return s;
}

struct SummaryTask::State {
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    SpanSummary result;
};

SummaryTask::SummaryTask(const QString &logFolder, QDate last, int count, QList<RunPart> runParts)
    : m_state(std::make_shared<State>())
{
    runOnReadingThread([state = m_state, logFolder, last, count, runParts] {
        state->result = summariseDays(logFolder, last, count, runParts, &state->cancel);
        state->done.store(true, std::memory_order_release);
    });
}

SummaryTask::~SummaryTask()
{
    m_state->cancel = true;
}

bool SummaryTask::finished() const
{
    return m_state->done.load(std::memory_order_acquire);
}

const SpanSummary &SummaryTask::result() const
{
    return m_state->result;
}

} // namespace quorvel
