/*
 * Holds the naming rules and fixed texts of the daily log; dayOfFileName is the strict inverse of
 * dayFileName.
 */
#include "log/LogLayout.h"

#include <QDir>

#include <cstring>

namespace quorvel
{

QString logFolderName()
{
    return QStringLiteral("LOG");
}

QString dayFileName(QDate day)
{
    return day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
}

QDate dayOfFileName(const char *name)
{
    // The length is checked first, so that `name + 8` and the eight characters read below lie
    // within the string.
    if (std::strlen(name) != 12 || std::strcmp(name + 8, ".log") != 0)
        return QDate();
    int v[3] = {0, 0, 0};
    const int widths[3] = {4, 2, 2};
    const char *p = name;
    for (int f = 0; f < 3; ++f)
        for (int k = 0; k < widths[f]; ++k, ++p) {
            if (*p < '0' || *p > '9')
                return QDate();
            v[f] = v[f] * 10 + (*p - '0');
        }
    // Digits alone are not enough: 20230230.log passes the loop, but QDate makes an invalid date
    // of it.
    return QDate(v[0], v[1], v[2]);
}

QString dayLogPath(const QString &logFolder, QDate day)
{
    return QDir(logFolder).filePath(dayFileName(day));
}

QByteArray logBlockHeader(int viewMode)
{
    QByteArray header(kLogSeparatorDashes, '-');
    header += "\r\n";
    header += (viewMode < 0 ? "-" : " ") + QByteArray::number(qAbs(viewMode)) + " \r\n";
    return header;
}

const QString &logFailureText()
{
    static const QString text = QStringLiteral("接続が確認できませんでした。");
    return text;
}

} // namespace quorvel
