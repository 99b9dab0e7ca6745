#pragma once

namespace quorvel
{

// The exit statuses of both programs, the desktop program and the service; the manual pages
// list the same table. A unit restarts the service only for a status not listed here.
enum ExitStatus : int {
    ExitOk = 0,         // ended by the user or from outside (desktop: also another copy running)
    ExitBadFile = 1,    // a configuration file could not be read or is malformed
    ExitUsage = 2,      // an unknown option or argument
    ExitNoFolder = 3,   // no working folder: HOME unset, or the folder cannot be made or entered
    ExitFolderHeld = 4, // another program monitors this working folder (the service)
};

// No lock of any kind on the working folder: nobody may monitor it now. Not in the table of
// final statuses above (the units' RestartPreventExitStatus= lists those), so that a unit
// tries again later.
inline constexpr int ExitNoLock = 5;

} // namespace quorvel
