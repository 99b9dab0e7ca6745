#pragma once

#include "config/ConfigFile.h"

#include <QDateTime>
#include <QStringList>

namespace quorvel
{

// Moves a malformed configuration file out of the way, whole, so that the program can
// start afresh: it becomes "<name>.broken-yyyyMMdd-HHmmss" (then "-2", "-3" … should that
// name be taken). An existing file is never replaced. asideName gets the new name.
FileResult setAsideBrokenFile(const QString &fileName, const QDateTime &now, QString *asideName);

// True for a name that a save of fileName uses for its temporary file:
// ".<fileName>.quorvel-" and six letters or digits (FileReplace.h).
bool isInterruptedSaveName(const QString &fileName, const QString &candidate);

// Removes, from the current folder, the temporary files that saves of the configuration
// files (the two and the options file beside them) left when they were cut short (a kill, a power
// cut). Only regular files of this user whose names match exactly. The "<name>.XXXXXX" files of
// earlier versions are left alone: nothing tells them from a user's own copy such as
// "Environment.ini.Backup". Call only while holding the folder's lock, so that no other
// program's save is in progress. Returns the names removed.
QStringList removeInterruptedSaves();

} // namespace quorvel
