#pragma once

#include "core/UniqueFd.h"

namespace quorvel
{

// The first call of main, before Qt exists: takes the raw ICMP socket if the run needs one,
// gives up every privilege for good, and in secure-execution mode removes the environment
// variables through which Qt would load the user's code. Ends the process when the
// privileges cannot be given up.
UniqueFd privilegedStart();

} // namespace quorvel
