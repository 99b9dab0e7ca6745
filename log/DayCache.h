#pragma once

#include "log/DailyLogReader.h"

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
// good while its file only grows, as what this run appends lies past `until`. Bounded by the
// number of days and of rows held.
//
// The window keeps the cache: it hands what it holds for a day to a reading thread
// (`held`), which checks the file and reads it only when it changed (`refresh`, touching no
// entry), and keeps what came back (`keep`) once the reading is done. `read` does the three
// on one thread.
class DayCache
{
public:
    static DayCache &shared();

    // What the cache holds for the day read up to `until`, unchecked; null when nothing.
    std::shared_ptr<const LogFileRead> held(const QString &path, QDate day, qint32 until) const;
    // `held` while the file is as it was then, else the file read afresh. Any thread.
    static std::shared_ptr<const LogFileRead> refresh(const QString &path, QDate day,
                                                      qint32 until,
                                                      std::shared_ptr<const LogFileRead> held,
                                                      const std::atomic<bool> *cancel = nullptr);
    // Takes the outcome of refresh: a whole reading is kept (the latest used first), a file
    // that is gone or could not be read is dropped.
    void keep(const QString &path, QDate day, qint32 until,
              const std::shared_ptr<const LogFileRead> &read);

    // The day's file as readDailyLogFile reads it, from the cache when it still holds.
    std::shared_ptr<const LogFileRead> read(const QString &path, QDate day, qint32 until,
                                            const std::atomic<bool> *cancel = nullptr);
    void clear();
    int size() const;
    // Files read afresh and kept since the start (not answered from the cache); for tests and
    // the bench.
    int fileReads() const { return m_fileReads; }

    static constexpr int kDaysLimit = 45;
    static constexpr qsizetype kRowsLimit = 20000;

private:
    struct Entry {
        QString key;
        std::shared_ptr<const LogFileRead> read;
        qint32 until = 0;
    };
    static QString keyOf(const QString &path, QDate day);
    mutable std::mutex m_mutex;
    std::list<Entry> m_entries; // the latest used first
    std::atomic<int> m_fileReads{0};
};

} // namespace quorvel
