#pragma once

#include <QString>

namespace quorvel
{

// Messages of the service on standard error, one line each. Under systemd (JOURNAL_STREAM
// names standard error) each line starts with its syslog priority, "<3>" and so on, which
// the journal takes as the message's priority.
enum class Priority { Error = 3, Warning = 4, Notice = 5, Info = 6 };

// The line as written: line breaks inside the text become spaces.
QString journalLine(Priority priority, const QString &text, bool withPriority);
// Whether JOURNAL_STREAM names the file open as standard error.
bool stderrIsJournal();
void tell(Priority priority, const QString &text);

} // namespace quorvel
