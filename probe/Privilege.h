#pragma once

#include "core/UniqueFd.h"

#include <string>
#include <vector>

namespace quorvel
{

// For the first lines of main, while the process may hold more right than its user (a file
// capability such as cap_net_raw, or a set-user-id bit).

// Gives up every capability and any set-user-id and set-group-id for good, and checks
// that the kernel holds none any more. false, with the reason, when that could not be
// done: the program must not go on.
bool dropPrivileges(std::string &reason);

// Whether the process was started with more right than its user: set-id or file
// capabilities (secure-execution mode), or capabilities handed down to a user other than root.
bool runsPrivileged();

// The first of Qt's options that make it load code or style files the user names
// (-platformpluginpath, -plugin, -platformtheme, -style, -stylesheet, with one dash or two,
// with "=value" or without); empty when there is none.
std::string refusedQtOption(int argc, char **argv);

// When the kernel runs this process in secure-execution mode (set-id or file capabilities,
// getauxval(AT_SECURE)), or when `privileged` (runsPrivileged() before the drop: ambient
// capabilities, which leave the mode off), removes the variables through which Qt or GTK would load code or
// files that the user names: plugin paths and names, platform themes, styles, input methods,
// GTK and GIO modules. Returns the names removed.
std::vector<std::string> removeUnsafeEnvironment(bool privileged = false);

// Whether the process holds cap_net_raw in a form that an exec of an unprivileged program
// (the raw-route helper) keeps: effective and in the ambient set, raised there from the
// permitted set when it is not yet (a file capability ends at an exec under no_new_privs).
bool handsOnNetRaw();

} // namespace quorvel
