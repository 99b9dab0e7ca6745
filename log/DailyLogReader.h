#pragma once

#include "log/DayHistory.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <atomic>
#include <functional>
#include <limits>

namespace quorvel
{

// Reads a day's log as DailyLog writes it (UTF-8) and as the earlier Windows version wrote
// it (CP932), a piece at a time, into a DayHistory.
//
// Each point line is read by its print zones, measured with the writer's own column rule
// (logColumns), never by splitting on blanks: the date-time fixes where the name starts
// (one zone earlier at midnight, when the date stands alone), and the address starts at a
// zone start after a blank, exactly where the writer's padding after the name would end.
// A name may hold blanks, so a blank right before a zone start can look like that padding:
// then the reading whose address starts at the last such zone start wins. An address never
// has a blank before one of its own zone starts (a dotted address has none, "Unknown Host"
// has its blank in its eighth column), so the name keeps every blank of its own.
//
// Lines that are not what the writer writes (a bad date, zones that do not line up, a line
// torn off in the middle, a line longer than kLogLineLimit) are skipped and counted. Lines are decoded one by one, as UTF-8
// when that gives a line that reads, else as CP932, so a file of the earlier version that
// this program went on writing reads whole.
// The longest line read; the writer's lines are far shorter.
constexpr qsizetype kLogLineLimit = 64 * 1024;

// One point line as read: its date-time exactly as written, the number of its row in the
// day (from 0, in the order names were first seen) and what the line says.
struct LoggedPass {
    QByteArrayView stamp;
    int row = 0;
    QString name, address;
    PassState state = PassState::Answered;
    qint32 seconds = 0;
};

class DailyLogReader
{
public:
    // The file's part ends at the first pass at or after `until` (seconds of the day): that
    // one and every line after it are this run's, which keeps them itself (however its
    // clock stamped them afterwards).
    explicit DailyLogReader(DayHistory &into, qint32 until = std::numeric_limits<qint32>::max());

    // Called for every point line taken, after its row has it.
    void setEachPass(std::function<void(const LoggedPass &)> eachPass);

    void feed(QByteArrayView bytes);
    // The end of the input: a last line without its line end was cut off and is skipped.
    void finish();

    // Lines read so far that were the block separator.
    int blocks() const { return m_blocks; }

private:
    struct Tail {
        bool ok = false;
        QString name, address;
        PassState state = PassState::Answered;
        qsizetype row = -1; // the name's row in the day, once known
    };
    // A text after the date-time seen lately, with what it reads as.
    struct RecentTail {
        QByteArray bytes;
        Tail tail;
    };
    void line(QByteArrayView line, bool complete);
    qint32 readDateTime(QByteArrayView b, qsizetype &width);
    Tail &readTail(QByteArrayView bytes);
    bool readTailText(const QString &text, Tail &out) const;

    DayHistory &m_into;
    const qint32 m_until;
    std::function<void(const LoggedPass &)> m_eachPass;
    QByteArray m_partial;
    bool m_overlong = false; // inside a line past kLogLineLimit
    QHash<QByteArray, Tail> m_tails; // the text after the date-time repeats pass after pass
    // The lines of a block come in the same order block after block: the tails of the latest
    // lines are compared byte by byte, the one after the latest match first, before the hash.
    static constexpr int kRecentTails = 16;
    RecentTail m_recent[kRecentTails];
    int m_recentCount = 0, m_recentNext = 0, m_recentWrite = 0;
    // The date part of the latest stamp and the seconds it adds, -1 when it is no date of
    // this day's file.
    char m_datePart[10] = {};
    qint32 m_dateOffset = -1;
    bool m_dateKnown = false;
    bool m_expectHeader = false;
    bool m_ended = false; // past the first line at or after m_until
    int m_blocks = 0;
};

// Reading a day's log file: only a regular file (a FIFO or device is refused at once,
// never waited on), at most `limit` bytes of it.
struct LogFileRead {
    enum Status { Read, Missing, NotRegular, TooLarge, Failed, Cancelled, NotWritten };
    DayHistory history;
    Status status = Read;
    int error = 0; // errno when Failed or NotWritten
    // The file as it was opened: which one, its size and change time.
    struct Identity {
        quint64 device = 0, inode = 0;
        qint64 size = -1, modifiedNs = 0;
        bool operator==(const Identity &) const = default;
    } file;
};

constexpr qint64 kLogReadLimit = qint64(256) << 20;

LogFileRead readDailyLogFile(const QString &path, QDate day,
                             qint32 until = std::numeric_limits<qint32>::max(),
                             const std::atomic<bool> *cancel = nullptr,
                             qint64 limit = kLogReadLimit,
                             const std::function<void(const LoggedPass &)> &eachPass = {});

} // namespace quorvel
