#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

namespace quorvel
{

// The daily log as it lies on disk, in one place for its writer, its readers, the summaries
// and the retention: the folder, the day file's name and the layout of a block.

// The folder of the daily logs, in the working folder.
QString logFolderName();

// The name of a day's file: yyyymmdd.log.
QString dayFileName(QDate day);
// The day a file name stands for, or an invalid date for any other name: exactly eight
// digits of a real date, then ".log".
QDate dayOfFileName(const char *name);
// The file of a day in the log folder.
QString dayLogPath(const QString &logFolder, QDate day);

// Fields of a point line start at the print zones, columns 1, 15, 29 ...
inline constexpr int kLogZoneColumns = 14;
// A block starts with a line of this many dashes, then the view-mode line.
inline constexpr qsizetype kLogSeparatorDashes = 75;
// The block header: the dashes and the view mode (" 0 ", "-3 "), each line ending CR LF.
QByteArray logBlockHeader(int viewMode);
// The last field of the line of a point that did not answer or whose name did not resolve.
const QString &logFailureText();

} // namespace quorvel
