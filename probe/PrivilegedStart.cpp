/*
 * Fixes the order of a program's first steps: measure the extra rights, refuse options, run the
 * caller's hook, drop the rights, then clean the environment, exiting if an option is refused or
 * the drop fails.
 */
#include "probe/PrivilegedStart.h"

#include "core/ExitStatus.h"
#include "probe/Privilege.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quorvel
{

void privilegedStart(int argc, char **argv)
{
    privilegedStart(argc, argv, {});
}

void privilegedStart(int argc, char **argv, const std::function<void()> &beforeDrop)
{
    const char *program = argc > 0 && argv[0] ? argv[0] : "quorvel";
    // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole name is kept;
    // "/usr/bin/x" gives "x".
    const std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
    // Must be read before the drop, which clears the capabilities this looks for.
    const bool privileged = runsPrivileged();
    if (privileged) {
        if (const std::string option = refusedQtOption(argc, argv); !option.empty()) {
            std::fprintf(stderr,
                         "%s: 特権付きで起動されたため、Qt のプラグインとスタイルのオプション"
                         "（%s）は受け付けません。\n",
                         name.c_str(), option.c_str());
            std::exit(ExitUsage);
        }
    }
    // Empty when called through the two-argument overload.
    if (beforeDrop)
        beforeDrop();
    std::string reason;
    if (!dropPrivileges(reason)) {
        std::fprintf(stderr, "%s: 権限を手放せないため終了します（%s）。\n", name.c_str(),
                     reason.c_str());
        std::exit(EXIT_FAILURE);
    }
    // Needs the earlier answer: ambient capabilities leave AT_SECURE at 0, and nothing would be
    // removed.
    removeUnsafeEnvironment(privileged);
}

} // namespace quorvel
