/*
 * Keeps the results of reading day log files in memory, most recently used first, so that an
 * unchanged file is not parsed again. read() looks up a held result, lets refresh() check it
 * against the file or read anew, then hands the outcome to keep(). The mutex guards the list only
 * and is free during file access, so two threads may read the same file at once; the later keep()
 * replaces the earlier entry.
 */
#include "log/DayCache.h"

#include <QFile>

#include <sys/stat.h>

namespace quorvel
{

DayCache &DayCache::shared()
{
    static DayCache cache;
    return cache;
}

// The time bound is not part of the key, so a path and day have one entry at a time, whatever its
// bound.
QString DayCache::keyOf(const QString &path, QDate day)
{
    return path + QLatin1Char('\n') + day.toString(Qt::ISODate);
}

std::shared_ptr<const LogFileRead> DayCache::held(const QString &path, QDate day,
                                                  qint32 until) const
{
    const QString key = keyOf(path, day);
    std::lock_guard lock(m_mutex);
    for (const Entry &e : m_entries)
        if (e.key == key)
            return e.until == until ? e.read : nullptr; // a read up to another time holds other passes
    return nullptr;
}

std::shared_ptr<const LogFileRead> DayCache::refresh(const QString &path, QDate day, qint32 until,
                                                     std::shared_ptr<const LogFileRead> held,
                                                     const std::atomic<bool> *cancel)
{
    if (held) {
        struct stat st {
        };
        const bool present = ::stat(QFile::encodeName(path).constData(), &st) == 0;
        const LogFileRead::Identity &was = held->file;
        const qint64 modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        const bool sameFile =
            present && was.device == quint64(st.st_dev) && was.inode == quint64(st.st_ino);
        // The held identity was taken before the bytes were read, so a line appended during that
        // read shows up here as a changed size.
        const bool unchanged = sameFile && was.size == st.st_size && was.modifiedNs == modified;
        // With a bound, growth alone does not force a new read: the reader stops at the first pass
        // at or after it, and appended lines come later.
        const bool onlyGrown =
            sameFile && until != std::numeric_limits<qint32>::max() && st.st_size >= was.size;
        if (unchanged || onlyGrown)
            return held;
    }
    return std::make_shared<const LogFileRead>(readDailyLogFile(path, day, until, cancel));
}

void DayCache::keep(const QString &path, QDate day, qint32 until,
                    const std::shared_ptr<const LogFileRead> &read)
{
    // A cancelled read says nothing about the file, so the earlier entry stays; a missing or
    // failed one drops it below.
    if (!read || read->status == LogFileRead::Cancelled)
        return;
    const QString key = keyOf(path, day);
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->key != key)
            continue;
        if (it->read == read && it->until == until) {
            m_entries.splice(m_entries.begin(), m_entries, it);
            return;
        }
        m_entries.erase(it);
        break;
    }
    // Only whole reads of a file that is there are kept.
    if (read->status != LogFileRead::Read && read->status != LogFileRead::TooLarge)
        return;
    ++m_fileReads;
    m_entries.push_front({key, read, until});
    qsizetype rows = 0;
    int days = 0;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const qsizetype n = it->read->history.rows().size();
        // The newest entry stays even when it alone exceeds the row limit. Older ones are tested
        // singly: with a limit of 100, rows of 60, 50 and 30 keep the first and third.
        if (days > 0 && (days + 1 > kDaysLimit || rows + n > kRowsLimit)) {
            it = m_entries.erase(it);
            continue;
        }
        ++days;
        rows += n;
        ++it;
    }
}

std::shared_ptr<const LogFileRead> DayCache::read(const QString &path, QDate day, qint32 until,
                                                  const std::atomic<bool> *cancel)
{
    const std::shared_ptr<const LogFileRead> fresh =
        refresh(path, day, until, held(path, day, until), cancel);
    keep(path, day, until, fresh);
    return fresh;
}

void DayCache::clear()
{
    std::lock_guard lock(m_mutex);
    // Callers still holding a result keep it alive through their shared pointer.
    m_entries.clear();
}

int DayCache::size() const
{
    std::lock_guard lock(m_mutex);
    return int(m_entries.size());
}

} // namespace quorvel
