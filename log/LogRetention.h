#pragma once

#include "log/LogLayout.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace quorvel
{

// How many days of daily logs are kept: 0 keeps all; otherwise 1 to kKeepDaysMax.
constexpr int kKeepDaysMax = 3650;
// A today this many days or more past the newest day file before it is taken as a clock set
// wrong (or a folder left unused): nothing is removed then.
constexpr int kRetentionClockSlackDays = 4;

struct RetentionResult {
    QStringList removed; // file names, oldest first
    QStringList failed;  // file names that could not be removed
    int error = 0;       // errno of the first failure, or of a folder that could not be read
};

// Removes the day files that `keepDays` no longer keeps. Day files are the regular files
// named as the writer names them (yyyymmdd.log, a real date) directly inside the folder, each
// with one name only; links, files with a second name, other names and folders are never
// removed and never count as day files. The rule, for keepDays 1 to kKeepDaysMax:
//  - a day file goes only when the date in its name is keepDays or more days before today
//    and at least keepDays day files newer than it remain, so whatever the clock says, the
//    keepDays newest day files stay;
//  - nothing goes while the clock or the folder cannot be trusted: the newest day file
//    other than today's own (which the pass has just written, whatever the clock says) is
//    kRetentionClockSlackDays or more days before today (a clock set forward, or a folder
//    left unused), or there is none;
//  - a name dated after today is never removed and never counts as a newer file, so a clock
//    set back removes nothing that the right clock would keep.
// The folder is opened as the writer opens it (a symbolic link only when it and the folder
// it names are the user's own) and must belong to the user; files are removed relative to
// that open folder, so a name swapped in meanwhile never redirects a removal.
RetentionResult removeOldDayFiles(const QString &logFolder, QDate today, int keepDays);

// Follows the retention for a running program: the first pass's date is the start, and each
// later date is a day change; then the folder is cleaned on a thread of its own, so that no
// pass or window waits on the disk.
class DayFileKeeper
{
public:
    explicit DayFileKeeper(QString logFolder) : m_folder(std::move(logFolder)) {}
    void passAt(QDate today, int keepDays);

private:
    QString m_folder;
    QDate m_last;
};

} // namespace quorvel
