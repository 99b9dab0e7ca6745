#pragma once

#include <QStringList>

namespace quorvel
{

inline constexpr char kHelpFileName[] = "Quorvel.html";

struct HelpLookup {
    QString path;         // empty when the page was found nowhere
    QStringList searched; // every place looked at, in order
};

// The help page beside the program first, then in the installed data folders.
HelpLookup findHelpPage();

} // namespace quorvel
