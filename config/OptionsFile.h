#pragma once

#include "config/ConfigFile.h"
#include "core/Notifier.h"

namespace quorvel
{

// Settings of the features beyond the monitor itself. They live in a file of their own, so
// that Environment.ini and Quorvel.ini keep exactly the layout every version reads.
inline const QString kOptionsFileName = QStringLiteral("Options.ini");

struct Options {
    bool notify = true;                // desktop notifications on state changes
    int downAfter = kDownAfterDefault; // passes without an answer before a point is down
    bool trayIcon = true;              // icon in the desktop's tray
    // [Metrics] Listen=: where Prometheus metrics are served ("127.0.0.1:9871"); empty: none.
    QString metricsListen = {};
    // [Log] KeepDays=: days of daily logs kept (1 to kKeepDaysMax), 0 keeps all.
    int keepDays = 0;
    bool operator==(const Options &) const = default;
};

// "[Notifications]" with Enabled=, DownAfter= and TrayIcon= lines, "[Metrics]" with
// Listen= when an address is set, and "[Log]" with KeepDays= when logs are not all kept; blank lines and lines
// starting with ';' or '#' are comments, unknown keys and sections are passed over.
QString formatOptions(const Options &options);
// On failure (the reason names the file and line) options holds the defaults.
FileResult parseOptions(const QString &text, const QString &fileName, Options &options);

// A missing file gives the defaults and succeeds. A file that cannot be read or is malformed
// gives the defaults too; the error then says so, ready for a message box.
FileResult LoadOptions(Options &options);
FileResult SaveOptions(const Options &options);

} // namespace quorvel
