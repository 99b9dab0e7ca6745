/*
 * Joins taking the raw socket and dropping privileges into one step that ends the process on
 * failure, so a return means they are gone.
 */
#include "app/PrivilegedStart.h"

#include "probe/Privilege.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quorvel
{

UniqueFd privilegedStart()
{
    UniqueFd rawSocket;
    std::string reason;
    if (!takeRawSocketAndDropPrivileges(rawSocket, reason)) {
        std::fprintf(stderr, "quorvel: 権限を手放せないため終了します（%s）。\n", reason.c_str());
        std::exit(EXIT_FAILURE);
    }
    removeUnsafeEnvironment();
    return rawSocket;
}

} // namespace quorvel
