#include "log/LogRetention.h"

#include "log/LogReadTask.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quorvel
{

namespace
{

// The date of a name "yyyymmdd.log", or an invalid date.
QDate dayOfName(const char *name)
{
    if (std::strlen(name) != 12 || std::strcmp(name + 8, ".log") != 0)
        return QDate();
    int v[3] = {0, 0, 0};
    const int widths[3] = {4, 2, 2};
    const char *p = name;
    for (int f = 0; f < 3; ++f)
        for (int k = 0; k < widths[f]; ++k, ++p) {
            if (*p < '0' || *p > '9')
                return QDate();
            v[f] = v[f] * 10 + (*p - '0');
        }
    return QDate(v[0], v[1], v[2]);
}

} // namespace

RetentionResult removeOldDayFiles(const QString &logFolder, QDate today, int keepDays)
{
    RetentionResult result;
    if (keepDays <= 0 || keepDays > kKeepDaysMax || !today.isValid())
        return result;
    const int dirFd = ::open(QFile::encodeName(logFolder).constData(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        result.error = errno;
        return result;
    }
    struct stat folder {
    };
    if (::fstat(dirFd, &folder) != 0 || folder.st_uid != ::geteuid()) {
        result.error = errno ? errno : EPERM;
        ::close(dirFd);
        return result;
    }
    DIR *dir = ::fdopendir(::dup(dirFd));
    if (!dir) {
        result.error = errno;
        ::close(dirFd);
        return result;
    }
    std::vector<std::pair<QDate, QByteArray>> days;
    while (const dirent *e = ::readdir(dir)) {
        const QDate d = dayOfName(e->d_name);
        if (d.isValid())
            days.emplace_back(d, QByteArray(e->d_name));
    }
    ::closedir(dir);
    std::sort(days.begin(), days.end());
    // Every name counts for the newest day, whatever it is: the safe side.
    if (days.empty() || today < days.back().first ||
        days.back().first.daysTo(today) >= kRetentionClockSlackDays) {
        ::close(dirFd);
        return result;
    }
    for (const auto &[day, name] : days) {
        if (day.daysTo(today) < keepDays)
            break;
        struct stat st {
        };
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_nlink != 1)
            continue;
        if (::unlinkat(dirFd, name.constData(), 0) == 0) {
            result.removed << QString::fromLatin1(name);
        } else {
            if (result.error == 0)
                result.error = errno;
            result.failed << QString::fromLatin1(name);
        }
    }
    ::close(dirFd);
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
