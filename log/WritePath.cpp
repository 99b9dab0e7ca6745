/*
 * Pins down a folder as an open descriptor, so that the folder that was checked is the one files
 * are later created in. A plain open that refuses links comes first, and only its "not a
 * directory" failure leads to the link route. There the link itself is held open, its owner is
 * tested, its target is read through that descriptor and opened, and the owner of the opened
 * folder is tested last.
 */
#include "log/WritePath.h"

#include "core/SystemError.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace quorvel
{

bool ownedByUser(const struct stat &st)
{
    // The effective user, since file access is decided by that one rather than by the real user.
    return st.st_uid == geteuid();
}

UniqueFd openFolderForWriting(int at, const QByteArray &name, const QString &shownName,
                              QString &reason)
{
    UniqueFd dir(openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir)
        return dir;
    // With O_NOFOLLOW a symbolic link fails as "not a directory", like a file does.
    const int error = errno;
    UniqueFd link;
    struct stat st;
    if (error == ENOTDIR)
        link.reset(openat(at, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    // AT_EMPTY_PATH describes the descriptor itself, not a path looked up again. Errors other than
    // ENOTDIR leave link empty and end here too, with the system's own text.
    if (!link || fstatat(link.get(), "", &st, AT_EMPTY_PATH) != 0 || !S_ISLNK(st.st_mode)) {
        reason = error == ENOTDIR ? QStringLiteral("「%1」はフォルダーではありません").arg(shownName)
                                  : systemErrorText(error);
        return {};
    }
    if (!ownedByUser(st)) {
        reason =
            QStringLiteral("「%1」はほかのユーザーが作ったシンボリックリンクです").arg(shownName);
        return {};
    }
    // Read the target from the very link just checked, so a link swapped in meanwhile is
    // never followed.
    char target[PATH_MAX];
    const ssize_t size = readlinkat(link.get(), "", target, sizeof target - 1);
    if (size < 0) {
        reason = systemErrorText(errno);
        return {};
    }
    // readlinkat writes no terminator, hence the byte held back above.
    target[size] = '\0';
    const QString shownTarget = QString::fromLocal8Bit(target, size);
    dir.reset(openat(at, target, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) {
        const int e = errno;
        reason =
            QStringLiteral("「%1」のリンク先「%2」を開けません：%3")
                .arg(shownName, shownTarget,
                     e == ENOTDIR ? QStringLiteral("フォルダーではないか、シンボリックリンクです")
                                  : systemErrorText(e));
        return {};
    }
    // Asked of the open descriptor, so the answer is about the folder that is returned.
    if (fstat(dir.get(), &st) != 0 || !ownedByUser(st)) {
        reason = QStringLiteral("「%1」のリンク先「%2」はほかのユーザーのフォルダーです")
                     .arg(shownName, shownTarget);
        return {};
    }
    return dir;
}

} // namespace quorvel
