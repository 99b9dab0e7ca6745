#pragma once

#include <functional>

namespace quorvel
{

// The first call of main, before Qt exists. A program started with more right than its
// user (set-id, file capabilities: it should never be, since the raw route is the helper's)
// refuses Qt's options that load code or styles the user names, and ends with a usage
// error. Then every privilege is given up for good and, in secure-execution mode, the
// environment variables through which Qt would load the user's code are removed. Ends the
// process when the privileges cannot be given up.
void privilegedStart(int argc, char **argv);
// The same, running beforeDrop once the options are checked and before anything is given
// up: the one moment a process started with a capability can hand it on to a helper.
void privilegedStart(int argc, char **argv, const std::function<void()> &beforeDrop);

} // namespace quorvel
