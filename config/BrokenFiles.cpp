/*
 * Gets two kinds of leftover out of the way of the configuration files. A malformed file is
 * renamed within its folder, so its contents survive, and numbered names are tried until one is
 * free. Temporary files of interrupted saves are deleted: the current folder is listed and each
 * entry is matched against the names a save would use.
 */
#include "config/BrokenFiles.h"

#include "config/FileMessages.h"
#include "config/FileReplace.h"
#include "config/OptionsFile.h"
#include "core/SystemError.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel
{

namespace
{

// rename() that fails with EEXIST instead of replacing what has the new name.
int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two errors lead to the fallback. EEXIST has to reach the caller, which then tries
    // its next name; link() reports a taken name the same way, so the fallback replaces nothing
    // either.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without RENAME_NOREPLACE: a second name, then the old one goes.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    return ::unlink(from.constData()) == 0 ? 0 : errno;
}

} // namespace

FileResult setAsideBrokenFile(const QString &fileName, const QDateTime &now, QString *asideName)
{
    const QString stem =
        fileName + QStringLiteral(".broken-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Starts as EEXIST so that the first name is tried. Any other error ends the loop at once, and
    // 99 taken names leave EEXIST for the message.
    int error = EEXIST;
    for (int n = 1; n <= 99 && error == EEXIST; ++n) {
        const QString aside = n == 1 ? stem : stem + QStringLiteral("-%1").arg(n);
        error = renameNoReplace(QFile::encodeName(fileName), QFile::encodeName(aside));
        if (error == 0) {
            if (asideName)
                *asideName = aside;
            return FileResult::success();
        }
    }
    return FileResult::failure(QStringLiteral("設定ファイル「%1」を別の名前に移せません（%2）。")
                                   .arg(shownPath(fileName), systemErrorText(error)));
}

bool isInterruptedSaveName(const QString &fileName, const QString &candidate)
{
    static const QRegularExpression random(QStringLiteral("\\A[A-Za-z0-9]{6}\\z"));
    const QString stem = u'.' + fileName + QLatin1String(kTemporaryMark);
    // For Environment.ini the stem has 25 characters, so only a name of 31 gets as far as the
    // pattern, which then sees exactly six.
    return candidate.size() == stem.size() + 6 && candidate.startsWith(stem) &&
           random.match(QStringView(candidate).mid(stem.size())).hasMatch();
}

QStringList removeInterruptedSaves()
{
    const QString savedFiles[] = {kPointTableFileName, kSettingsFileName, kOptionsFileName};
    QStringList removed;
    // The names begin with a dot: without QDir::Hidden the list would leave them out.
    const QStringList names = QDir().entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const bool ours =
            std::any_of(std::begin(savedFiles), std::end(savedFiles),
                        [&](const QString &file) { return isInterruptedSaveName(file, name); });
        if (!ours)
            continue;
        const QByteArray path = QFile::encodeName(name);
        struct stat st {
        };
        // lstat() looks at the entry itself, so a link with a matching name does not count as a
        // regular file and stays.
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
            continue;
        if (::unlink(path.constData()) == 0)
            removed << name;
    }
    return removed;
}

} // namespace quorvel
