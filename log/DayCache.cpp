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

std::shared_ptr<const LogFileRead> DayCache::read(const QString &path, QDate day, qint32 until,
                                                  const std::atomic<bool> *cancel)
{
    const QString key = path + QLatin1Char('\n') + day.toString(Qt::ISODate);
    struct stat st {
    };
    const bool present = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->key != key)
                continue;
            const LogFileRead::Identity &was = it->read->file;
            const qint64 modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
            const bool sameFile = present && was.device == quint64(st.st_dev) &&
                                  was.inode == quint64(st.st_ino);
            const bool unchanged = sameFile && was.size == st.st_size && was.modifiedNs == modified;
            const bool onlyGrown = sameFile && until != std::numeric_limits<qint32>::max() &&
                                   st.st_size >= was.size;
            // A read up to another time holds other passes.
            if (it->until != until || (!unchanged && !onlyGrown)) {
                m_entries.erase(it);
                break;
            }
            m_entries.splice(m_entries.begin(), m_entries, it);
            return it->read;
        }
    }
    if (present)
        ++m_fileReads;
    auto fresh = std::make_shared<const LogFileRead>(readDailyLogFile(path, day, until, cancel));
    // Only whole reads of a file that is there are kept.
    if (fresh->status != LogFileRead::Read && fresh->status != LogFileRead::TooLarge)
        return fresh;
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [&key](const Entry &e) { return e.key == key; });
    m_entries.push_front({key, fresh, until});
    qsizetype rows = 0;
    int days = 0;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const qsizetype n = it->read->history.rows().size();
        if (days > 0 && (days + 1 > kDaysLimit || rows + n > kRowsLimit)) {
            it = m_entries.erase(it);
            continue;
        }
        ++days;
        rows += n;
        ++it;
    }
    return fresh;
}

void DayCache::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

int DayCache::size() const
{
    std::lock_guard lock(m_mutex);
    return int(m_entries.size());
}

} // namespace quorvel
