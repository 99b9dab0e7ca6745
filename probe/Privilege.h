#pragma once

#include "core/UniqueFd.h"

#include <string>
#include <vector>

namespace quorvel
{

// For the first lines of main, while the process may hold more right than its user (a file
// capability such as cap_net_raw, or a set-user-id bit).

// Opens the one raw ICMP socket of the run when this user may not open ping sockets (left
// invalid when ping sockets are allowed or no raw socket can be had), then gives up every
// capability and any set-user-id and set-group-id for good. false, with the reason, when
// that could not be done: the program must not go on.
bool takeRawSocketAndDropPrivileges(UniqueFd &rawSocket, std::string &reason);

// When the kernel runs this process in secure-execution mode (set-id or file capabilities,
// getauxval(AT_SECURE)), removes the variables through which Qt or GTK would load code or
// files that the user names: plugin paths and names, platform themes, styles, input methods,
// GTK and GIO modules. Returns the names removed.
std::vector<std::string> removeUnsafeEnvironment();

} // namespace quorvel
