#pragma once

#include "core/UniqueFd.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace quorvel
{

// Rules for the places the program writes to: a symbolic link is only followed when the
// user it runs as made it and owns what it names, so a folder that others can write to
// never redirects a write into files of theirs or of the system.

// True when the file described belongs to the user the program runs as.
bool ownedByUser(const struct stat &st);

// Opens the folder `name` (relative to the folder `at`, or AT_FDCWD) to create files in it.
// A symbolic link in its place is followed (once, not a chain) only when the link and the
// folder it names belong to the user; logs kept on another disk keep working that way. On
// failure the descriptor is invalid and reason is a Japanese phrase saying why; shownName is
// how the folder is named in it.
UniqueFd openFolderForWriting(int at, const QByteArray &name, const QString &shownName,
                              QString &reason);

} // namespace quorvel
