#pragma once

#include "config/FolderLock.h"

#include <QString>

namespace quorvel
{

// The working folder (the current folder) as both programs take it for a run.

// One program per working folder: takes the lock of the folder that holds lockPath, with
// lockPath as its lock file. While it is held, and only then (no other program can be saving),
// the temporary files that cut-short saves of the configuration files left are removed.
FolderLock holdWorkingFolder(const QString &lockPath);

// The log folder, made when there is no entry of that name. Empty when the folder is there;
// else the Japanese sentence saying why no log can be written (monitoring goes on).
QString prepareLogFolder();

} // namespace quorvel
