#include "log/CsvExport.h"

#include "log/DailyLog.h"

#include <QSaveFile>

#include <cerrno>

namespace quorvel
{

namespace
{

// A first character that makes a spreadsheet program read the field as a formula, or that it
// passes over before looking for one (blanks and line ends), the full-width forms included.
bool opensFormula(QChar c)
{
    switch (c.unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r':
    case u'\n':
    case u' ':
    case u'\uFF1D': // ＝
    case u'\uFF0B': // ＋
    case u'\uFF0D': // －
    case u'\uFF20': // ＠
        return true;
    default:
        return false;
    }
}

} // namespace

QByteArray csvField(const QString &text)
{
    // Control characters and line separators as the log shows them (\x0B, \u2028): a day
    // file written by someone else may hold any of them.
    QString t = logFieldText(text);
    if (!text.isEmpty() && opensFormula(text[0]))
        t.prepend(u'\'');
    QByteArray bytes = t.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\r') ||
        bytes.contains('\n')) {
        bytes.replace("\"", "\"\"");
        bytes = '"' + bytes + '"';
    }
    return bytes;
}

LogFileRead exportDailyLogCsv(const QString &logPath, QDate day, const QString &target,
                              const QStringList &points, const std::atomic<bool> *cancel)
{
    // The number of each row of the day, found once per name.
    QList<QString> numbers;
    const auto numberOf = [&numbers, &points](const LoggedPass &p) {
        while (numbers.size() <= p.row) {
            const qsizetype k = numbers.size() == p.row ? points.indexOf(p.name) : -1;
            numbers << (k < 0 || p.name.isEmpty() ? QString() : QString::number(k));
        }
        return numbers[p.row];
    };
    QByteArray csv("\xEF\xBB\xBF");
    const auto line = [&csv](std::initializer_list<QString> fields) {
        bool first = true;
        for (const QString &f : fields) {
            if (!first)
                csv += ',';
            csv += csvField(f);
            first = false;
        }
        csv += "\r\n";
    };
    line({QStringLiteral("日時"), QStringLiteral("番号"), QStringLiteral("監視ポイント"),
          QStringLiteral("アドレス"), QStringLiteral("状態")});
    LogFileRead read =
        readDailyLogFile(logPath, day, std::numeric_limits<qint32>::max(), cancel, kLogReadLimit,
                         [&line, &numberOf](const LoggedPass &p) {
                             line({QString::fromLatin1(p.stamp), numberOf(p),
                                   p.name, p.address, passStateText(p.state)});
                         });
    if (read.status != LogFileRead::Read && read.status != LogFileRead::TooLarge)
        return read;
    QSaveFile file(target);
    errno = 0;
    if (file.open(QIODevice::WriteOnly) && file.write(csv) == csv.size() && file.commit())
        return read;
    read.status = LogFileRead::NotWritten;
    read.error = errno ? errno : EIO;
    return read;
}

} // namespace quorvel
