#pragma once

#include "core/Clock.h"
#include "core/EndWatchdog.h"

#include <QString>

#include <optional>
#include <sys/types.h>

namespace quorvel
{

// Columns a text takes in a log line: its byte count in Shift-JIS (CP932), so that the
// print zones line up in a fixed-width font. A character CP932 cannot hold counts two
// when it is East Asian wide or full-width, else one. The one width rule for writing and
// reading the log; safe to call from any thread.
int logColumns(const QString &text);

// Joins the fields of one log line in 14-column print zones.
QByteArray formatLogLine(const QStringList &fields);

// A name or address as it may stand in a log line: control characters and line separators
// become escapes (\x0A, \u2028), so that no text of the point table can break or add a line.
QString logFieldText(const QString &text);

// "yyyy/MM/dd H:mm:ss", or the date alone when the time shown would be 0:00:00.
QString formatLogDateTime(const QDateTime &when);

// The day's log file LOG/yyyymmdd.log under the current directory, open only during a pass.
// A file that cannot be opened or written never stops the pass: error() tells what failed.
// Writes never follow a link that is not the user's own (LOG), or any link at all (the
// day's file), and go only into a regular file with no other name. A block (the header and
// the pass's point lines) is written whole at close(), or not at all: a write that fails
// part way (a full disk) cuts the file back to its length before the block.
class DailyLog
{
public:
    explicit DailyLog(const Clock &clock) : m_clock(clock) {}
    ~DailyLog();
    DailyLog(const DailyLog &) = delete;
    DailyLog &operator=(const DailyLog &) = delete;

    // Opens the file of today's date for appending and begins a block with its header.
    void open(int viewMode);
    void writePoint(const QString &name, const QString &address, bool failed);
    // Writes the block and closes the file.
    void close();

    // Empty when the last pass's log was written; else a Japanese sentence naming the file.
    QString error() const { return m_error; }

private:
    bool openDayFile(const QByteArray &fileName);
    void mendTornLine();
    void writeBlock();
    void fail(const QString &reason);
    const Clock &m_clock;
    int m_fd = -1;
    QString m_path;
    QString m_error;
    QByteArray m_block;     // the block being made, written whole at close()
    off_t m_blockStart = 0; // the file's length before it
    std::optional<WriteInFlight> m_writing; // from the header to the last line of a block
};

} // namespace quorvel
