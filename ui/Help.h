#pragma once

#include <QStringList>

#include <functional>

class QUrl;

namespace quorvel
{

inline constexpr char kHelpFileName[] = "Quorvel.html";

struct HelpLookup {
    QString path;         // empty when the page was found nowhere
    QStringList searched; // every place looked at, in order
};

// The help page beside the program first, then in the installed data folders.
HelpLookup findHelpPage();

// Opens the page with xdg-open without waiting for it: on plain window managers xdg-open
// runs the browser in the foreground, so only its exit says whether a browser opened the
// page (status 0). done(false) when xdg-open is missing or failed; done runs on the window
// thread, at once for a start that failed.
void openInBrowser(const QUrl &url, std::function<void(bool opened)> done);

} // namespace quorvel
