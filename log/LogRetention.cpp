#include "log/LogRetention.h"

#include "log/LogLayout.h"
#include "log/LogReadTask.h"
#include "log/WritePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quorvel
{

RetentionResult removeOldDayFiles(const QString &logFolder, QDate today, int keepDays)
{
    RetentionResult result;
    if (keepDays <= 0 || keepDays > kKeepDaysMax || !today.isValid())
        return result;
    const QFileInfo place(logFolder);
    const UniqueFd parent(::open(QFile::encodeName(place.absolutePath()).constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) {
        result.error = errno;
        return result;
    }
    // The writer's own rules: a link only of the user's to a folder of the user's.
    QString reason;
    errno = 0;
    const UniqueFd folder =
        openFolderForWriting(parent.get(), QFile::encodeName(place.fileName()), place.fileName(),
                             reason);
    if (!folder) {
        result.error = errno ? errno : EPERM;
        return result;
    }
    struct stat st {
    };
    if (::fstat(folder.get(), &st) != 0 || !ownedByUser(st)) {
        result.error = errno ? errno : EPERM;
        return result;
    }
    DIR *dir = ::fdopendir(::dup(folder.get()));
    if (!dir) {
        result.error = errno;
        return result;
    }
    std::vector<std::pair<QDate, QByteArray>> days; // the day files dated today or earlier
    while (const dirent *e = ::readdir(dir)) {
        const QDate d = dayOfFileName(e->d_name);
        if (!d.isValid())
            continue;
        // A name dated after today is never old, and never counts as a newer file: a clock
        // set back removes nothing that the right clock would keep.
        if (d <= today && ::fstatat(folder.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_nlink == 1)
            days.emplace_back(d, QByteArray(e->d_name));
    }
    ::closedir(dir);
    std::sort(days.begin(), days.end());
    // Today's file says nothing about the clock: the pass has just written it. The newest
    // file before it does: far behind today, either the clock jumped forward or the folder
    // was left unused, and neither is a reason to remove anything yet.
    const auto beforeToday =
        std::find_if(days.rbegin(), days.rend(), [today](const auto &d) { return d.first < today; });
    if (beforeToday == days.rend() ||
        beforeToday->first.daysTo(today) >= kRetentionClockSlackDays)
        return result;
    // The keepDays newest stay whatever their age: only files with that many newer ones go.
    const qsizetype removable = qMax<qsizetype>(0, days.size() - keepDays);
    for (qsizetype k = 0; k < removable; ++k) {
        const auto &[day, name] = days[k];
        if (day.daysTo(today) < keepDays)
            break;
        // Looked at again right before the removal, relative to the folder checked above.
        if (::fstatat(folder.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_nlink != 1)
            continue;
        if (::unlinkat(folder.get(), name.constData(), 0) == 0) {
            result.removed << QString::fromLatin1(name);
        } else {
            if (result.error == 0)
                result.error = errno;
            result.failed << QString::fromLatin1(name);
        }
    }
    return result;
}

void DayFileKeeper::passAt(QDate today, int keepDays)
{
    if (today == m_last)
        return;
    m_last = today;
    if (keepDays <= 0)
        return;
    const QString folder = QDir(m_folder).absolutePath(); // the working folder as it is now
    runOnReadingThread([folder, today, keepDays] { removeOldDayFiles(folder, today, keepDays); });
}

} // namespace quorvel
