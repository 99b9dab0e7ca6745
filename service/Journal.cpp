/*
 * Turns each message into a single UTF-8 line and writes it to standard error at once, with a
 * priority prefix only when that stream is the one JOURNAL_STREAM names.
 */
#include "service/Journal.h"

#include <QByteArray>

#include <cstdio>
#include <sys/stat.h>

namespace quorvel
{

QString journalLine(Priority priority, const QString &text, bool withPriority)
{
    QString line = text.trimmed();
    // CR LF goes first, so that a Windows line break becomes one space and not two.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(u'\n', u' ');
    line.replace(u'\r', u' ');
    if (withPriority)
        line.prepend(QStringLiteral("<%1>").arg(int(priority)));
    return line + u'\n';
}

bool stderrIsJournal()
{
    // "DEVICE:INODE" of the stream systemd connected; a child that inherited the variable
    // but writes elsewhere gets no prefixes.
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    if (stream.isEmpty())
        return false;
    struct stat st {};
    if (fstat(fileno(stderr), &st) != 0)
        return false;
    return stream == QByteArray::number(quint64(st.st_dev)) + ':' +
                         QByteArray::number(quint64(st.st_ino));
}

void tell(Priority priority, const QString &text)
{
    // Checked once, on the first call; redirecting standard error later does not change the
    // prefixes.
    static const bool journal = stderrIsJournal();
    const QByteArray bytes = journalLine(priority, text, journal).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace quorvel
