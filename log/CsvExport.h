#pragma once

#include "log/DailyLogReader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>

namespace quorvel
{

// One field as RFC 4180 has it (quoted when it holds a comma or a quote; quotes doubled).
// Control characters and line separators are escaped as the log writer escapes them (\x0D,
// \u2028), so a field never holds a line end. Text that begins with "=", "+", "-", "@", their
// full-width forms "＝＋－＠", a TAB, CR, LF or a blank gets a leading "'", so that no
// spreadsheet program takes it as a formula.
QByteArray csvField(const QString &text);

// The day's log as a table: a header line, then one line per point per pass: the date-time
// as the log writes it, the point's number (its row in the point table, 0 to 5, when a row
// of `points` bears the line's name as the log writes names; else empty), name, address and
// state in the legend's words. UTF-8 with a byte order mark, lines ending CR LF, as
// spreadsheet programs in Japanese want them.
//
// The file is read as readDailyLogFile reads it and the table written to `target` whole or
// not at all; a table that cannot be written gives NotWritten with its errno.
LogFileRead exportDailyLogCsv(const QString &logPath, QDate day, const QString &target,
                              const QStringList &points,
                              const std::atomic<bool> *cancel = nullptr);

} // namespace quorvel
