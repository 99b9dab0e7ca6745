#pragma once

#include "log/DailyLogReader.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>

namespace quorvel
{

// The day files read so far, each in its compact form (runs of equal state, as the reader
// builds them), so that paging and switching views do not read a file again that has not
// changed. A file counts as unchanged while it is the same file (device and inode) with the
// same size and change time; a day read only up to this run's first pass (`until`) stays
// good while its file only grows, as what this run appends lies past `until`. Safe to use
// from any thread; bounded by the number of days and of rows held.
class DayCache
{
public:
    static DayCache &shared();

    // The day's file as readDailyLogFile reads it, from the cache when it still holds.
    std::shared_ptr<const LogFileRead> read(const QString &path, QDate day, qint32 until,
                                            const std::atomic<bool> *cancel = nullptr);
    void clear();
    int size() const;
    // Files read since the start (not answered from the cache); for tests and the bench.
    int fileReads() const { return m_fileReads; }

    static constexpr int kDaysLimit = 45;
    static constexpr qsizetype kRowsLimit = 20000;

private:
    struct Entry {
        QString key;
        std::shared_ptr<const LogFileRead> read;
        qint32 until = 0;
    };
    mutable std::mutex m_mutex;
    std::list<Entry> m_entries; // the latest used first
    std::atomic<int> m_fileReads{0};
};

} // namespace quorvel
