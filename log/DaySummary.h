#pragma once

#include "log/DailyLogReader.h"

#include <QList>

#include <atomic>
#include <memory>

namespace quorvel
{

// One point's figures for one day.
struct DayFigures {
    int passes = 0;
    int answered = 0;
    qint32 outageSeconds = 0;
    double answeredShare() const { return passes ? double(answered) / passes : 0.0; }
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

// Reads the day files through the shared DayCache; a cancelled reading ends early.
SpanSummary summariseDays(const QString &logFolder, QDate last, int count,
                          const QList<RunPart> &runParts, const std::atomic<bool> *cancel);

// summariseDays on a reading thread; asked as LogReadTask is.
class SummaryTask
{
public:
    SummaryTask(const QString &logFolder, QDate last, int count, QList<RunPart> runParts);
    ~SummaryTask();
    SummaryTask(const SummaryTask &) = delete;
    SummaryTask &operator=(const SummaryTask &) = delete;
    bool finished() const;
    const SpanSummary &result() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace quorvel
