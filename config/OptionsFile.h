#pragma once

#include "config/ConfigFile.h"
#include "core/Notifier.h"

#include <QObject>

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
    // [Metrics] Allow=: the source networks that may read them ("192.168.1.0/24, ::1"); empty: any.
    QString metricsAllow = {};
    // [Metrics] WebConfigFile=: TLS and basic authentication, in the web configuration format
    // of Prometheus' exporters; empty: plain HTTP without a login.
    QString webConfigFile = {};
    bool operator==(const Options &) const = default;
};

// "[Notifications]" with Enabled=, DownAfter= and TrayIcon= lines, "[Metrics]" with
// Listen= when an address is set, and "[Log]" with KeepDays= when logs are not all kept; blank lines and lines
// starting with ';' or '#' are comments, unknown keys and sections are passed over.
QString formatOptions(const Options &options);
// On failure (the reason names the file and line) options holds the defaults.
FileResult parseOptions(const QString &text, const QString &fileName, Options &options);
// Every problem that parseOptions would stop at, each with its line (from 1); options, when
// given, gets the settings as far as they could be read.
struct OptionsProblem {
    int line = 0;
    QString reason;
};
QList<OptionsProblem> optionsProblems(const QString &text, Options *options = nullptr);

// The file's text with the options written in: the values of the keys the program knows
// replaced where they stand (every occurrence), a key the file lacks added at the end of its
// section (the section added at the end of the file when it has none; Listen= and KeepDays=
// only when set), a line that is neither a section, a comment nor "name=value" kept as a
// comment, and every other line (other sections, other keys, comments) kept as it is. An
// empty text gives formatOptions(options).
QString mergeOptions(const QString &text, const Options &options);

// A missing file gives the defaults and succeeds. A file that cannot be read or is malformed
// gives the defaults too; the error then says so, ready for a message box.
FileResult LoadOptions(Options &options);
// Writes the options into the file as it is now (mergeOptions), or as a new file.
FileResult SaveOptions(const Options &options);

// The one owner of Options.ini in a program: read once at start (load()), written only
// through save(), which keeps what the program does not know in the file, and read again
// only when asked (reload(), the service's SIGHUP). Whoever acts on a setting reads current()
// and follows changed().
class OptionsStore : public QObject
{
    Q_OBJECT
public:
    // As LoadOptions; tells no change.
    FileResult load();
    const Options &current() const { return m_options; }
    // Saves and puts the options into force; on failure nothing changes.
    FileResult save(const Options &options);
    // Reads the file again; on failure the options in force stay (the error names the file
    // and the reason only).
    FileResult reload();

signals:
    // After save() or reload() put other options into force.
    void changed(const quorvel::Options &before, const quorvel::Options &after);

private:
    void putInForce(const Options &options);
    Options m_options;
};

} // namespace quorvel
