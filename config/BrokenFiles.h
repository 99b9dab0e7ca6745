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

// True for a name that a save of fileName uses for its temporary file: the name, a full
// stop and six letters or digits.
bool isInterruptedSaveName(const QString &fileName, const QString &candidate);

// Removes, from the current folder, the temporary files that saves of the configuration
// files (the two and the options file beside them) left when they were cut short (a kill, a power
// cut). Only regular files of this user whose names match exactly; a name of lower-case letters
// only (such as a user's "backup") is left alone. Call only while holding the single-instance lock,
// so that no other copy's save is in progress. Returns the names removed.
QStringList removeInterruptedSaves();

} // namespace quorvel
