#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace quorvel
{

// How many days of daily logs are kept: 0 keeps all; otherwise 1 to kKeepDaysMax.
constexpr int kKeepDaysMax = 3650;
// A today this many days or more past the newest day file is taken as a clock set wrong.
constexpr int kRetentionClockSlackDays = 4;

struct RetentionResult {
    QStringList removed; // file names, oldest first
    QStringList failed;  // file names that could not be removed
    int error = 0;       // errno of the first failure, or of a folder that could not be read
};

// Removes the day files that `keepDays` no longer keeps: a file's age is the date in its
// name against today, and a file of today - keepDays or older goes. Only regular files named
// as the writer names them (yyyymmdd.log, a real date) directly inside the folder, each with
// one name only; links, files with a second name, other names and folders are left alone.
// Nothing is removed when keepDays is 0, when today is earlier than the newest day file, or
// when it is kRetentionClockSlackDays or more later than it: a clock set wrong must not empty
// the folder. Only a folder the user owns is cleaned.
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
