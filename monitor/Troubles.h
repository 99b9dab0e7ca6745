#pragma once

#include "config/ConfigFile.h"

#include <QList>
#include <QString>

namespace quorvel
{

// What can go wrong while the program runs unattended. Each kind is told to the user once,
// and again only after it has cleared.
enum class Trouble {
    Log,            // the log folder or the day's log file cannot be written
    SavePointTable, // Environment.ini cannot be written
    SaveSettings,   // Quorvel.ini cannot be written
    Icmp,           // no ICMP socket can be opened (told once per run: it never clears)
    LoadOptions,    // Options.ini cannot be used: its defaults are in force
    Metrics,        // the metrics address in Options.ini cannot be used or bound
    Lock            // the working folder's lock cannot be had, or its file cannot name the holder
};

// The troubles found and the reports still to be shown, oldest first.
class Troubles
{
public:
    struct Report {
        Trouble kind;
        QString text;
    };
    // Queues the report unless this trouble was told and has not cleared since.
    void raise(Trouble kind, const QString &text);
    void clear(Trouble kind);
    // A save's outcome: a failure raises the trouble, a success clears it.
    void note(Trouble kind, const FileResult &result);

    bool pending() const { return !m_queue.isEmpty(); }
    Report takeNext() { return m_queue.takeFirst(); }

private:
    QList<Report> m_queue;
    unsigned m_told = 0; // one bit per Trouble
};

} // namespace quorvel
