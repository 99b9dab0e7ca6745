/*
 * Saves bytes by writing a temporary file in the target's own folder and renaming it over the
 * target. findTarget first settles where the save goes, handing over to resolveLink when a
 * symbolic link has the name; on success the Target holds an open folder, a name and, for an
 * existing file, its permissions. The later steps work relative to that folder descriptor, so they
 * stay in the folder that was examined even if its path is renamed meanwhile.
 */
#include "config/FileReplace.h"

#include "core/EndWatchdog.h"
#include "core/UniqueFd.h"
#include "log/WritePath.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel
{

namespace
{

// The file a save goes to: a name in an open folder, and the permissions to give it.
struct Target {
    UniqueFd folder;
    QByteArray name;
    // Permission bits to restore; meaningful only when exists is true.
    mode_t mode = 0;
    bool exists = false;
};

ReplaceOutcome refused(const QString &why, bool throughLink = false)
{
    return {0, why, throughLink};
}

ReplaceOutcome refusedLink(const QString &why)
{
    return refused(why, true);
}

ReplaceOutcome failed(int error)
{
    // The error must not be 0: with the refusal empty as well, ok() would report success.
    return {error, QString(), false};
}

void splitPath(const QByteArray &path, QByteArray &folder, QByteArray &name)
{
    const qsizetype slash = path.lastIndexOf('/');
    // "a/b.ini" gives "a" and "b.ini", "b.ini" gives ".", "/b.ini" gives "/"; "a/" leaves the name
    // empty.
    folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    name = path.mid(slash + 1);
}

// Follows the link `name` in `at` once, under the rules above.
ReplaceOutcome resolveLink(int at, const QByteArray &name, Target &target)
{
    // O_PATH with O_NOFOLLOW opens the link itself, not what it points to. In findTarget's call
    // name refers to target.name, so it must not be used once splitPath below has overwritten
    // that.
    const UniqueFd link(openat(at, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!link || fstatat(link.get(), "", &st, AT_EMPTY_PATH) != 0)
        return failed(errno);
    // The entry was a link when findTarget looked, but may have been exchanged before this open.
    if (!S_ISLNK(st.st_mode))
        return refusedLink(QStringLiteral("保存の途中でファイルが入れ替わりました"));
    if (!ownedByUser(st))
        return refusedLink(QStringLiteral("ほかのユーザーが作ったシンボリックリンクです"));
    // The target is read from the very link just checked.
    char text[PATH_MAX];
    const ssize_t size = readlinkat(link.get(), "", text, sizeof text - 1);
    if (size < 0)
        return failed(errno);
    const QByteArray path(text, size);
    const QString shown = QFile::decodeName(path);
    QByteArray folderPath;
    splitPath(path, folderPath, target.name);
    // A relative link target is resolved from the link's own folder; for an absolute one openat
    // ignores at.
    target.folder.reset(openat(at, folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!target.folder || target.name.isEmpty())
        return refusedLink(QStringLiteral("リンク先「%1」のフォルダーを開けません").arg(shown));
    if (fstat(target.folder.get(), &st) != 0 || !ownedByUser(st))
        return refusedLink(
            QStringLiteral("リンク先「%1」はほかのユーザーのフォルダーにあります").arg(shown));
    if (fstatat(target.folder.get(), target.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT
                   ? refusedLink(QStringLiteral("リンク先「%1」がありません").arg(shown))
                   : failed(errno);
    if (S_ISLNK(st.st_mode))
        return refusedLink(QStringLiteral("リンク先「%1」もシンボリックリンクです").arg(shown));
    if (!S_ISREG(st.st_mode))
        return refusedLink(
            QStringLiteral("リンク先「%1」は通常のファイルではありません").arg(shown));
    if (!ownedByUser(st))
        return refusedLink(
            QStringLiteral("リンク先「%1」はほかのユーザーのファイルです").arg(shown));
    target.mode = st.st_mode & 07777;
    target.exists = true;
    return {};
}

ReplaceOutcome findTarget(const QString &fileName, Target &target)
{
    QByteArray folderPath;
    splitPath(QFile::encodeName(fileName), folderPath, target.name);
    target.folder.reset(open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!target.folder)
        return failed(errno);
    struct stat st;
    // A missing file is no error: exists stays false and the save creates it.
    if (fstatat(target.folder.get(), target.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? ReplaceOutcome() : failed(errno);
    if (S_ISLNK(st.st_mode)) {
        // resolveLink resets target.folder, so the link's folder moves to a local owner that keeps
        // it open during the call.
        const UniqueFd at = std::move(target.folder);
        return resolveLink(at.get(), target.name, target);
    }
    if (S_ISDIR(st.st_mode))
        return refused(QStringLiteral("ファイルではなくフォルダーです"));
    if (!S_ISREG(st.st_mode))
        return refused(QStringLiteral("通常のファイルではありません"));
    target.mode = st.st_mode & 07777;
    target.exists = true;
    return {};
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno; EIO makes sure the caller has a nonzero error to
            // report.
            if (n == 0)
                errno = EIO;
            return false;
        }
        // A write may take only part: after 300 of 1000 bytes, the next round starts at offset 300
        // with 700 left.
        data += n;
        left -= n;
    }
    return true;
}

// ".name.quorvel-XXXXXX" (six letters or digits): hidden, and with the program's own mark,
// so that the clean-up at start-up (BrokenFiles.h) can never take a user's file for one.
QByteArray temporaryName(const QByteArray &name)
{
    // sizeof counts the closing NUL as well, so the 62 letters and digits use indexes 0 to 61.
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray tmp = '.' + name + kTemporaryMark;
    for (int k = 0; k < 6; ++k)
        tmp += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return tmp;
}

} // namespace

ReplaceOutcome replaceFileContents(const QString &fileName, const QByteArray &bytes)
{
    const WriteInFlight writing;
    Target target;
    if (ReplaceOutcome found = findTarget(fileName, target); !found.ok())
        return found;
    const int folder = target.folder.get();
    // A new file gets the usual permissions less the umask; an old one keeps its own.
    const mode_t createMode = target.exists ? 0600 : 0666;
    QByteArray tmp;
    UniqueFd fd;
    // O_EXCL makes a name already in use fail with EEXIST, which leads to another random name; a
    // different error ends the save at once.
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        tmp = temporaryName(target.name);
        fd.reset(openat(folder, tmp.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode));
        if (!fd && errno != EEXIST)
            return failed(errno);
    }
    if (!fd)
        return failed(EEXIST);
    // The old mode is set by fchmod because the umask does not affect it; until then the file is
    // 0600, closed to other users. The data is synced before the rename, so that the name does not
    // come to stand for contents not yet on the disk.
    const bool written = writeAll(fd.get(), bytes) &&
                         (!target.exists || fchmod(fd.get(), target.mode) == 0) &&
                         fdatasync(fd.get()) == 0;
    // Saved before the descriptor is closed, since closing may change errno.
    const int error = errno;
    fd.reset();
    // renameat replaces whatever entry has the name by then, never what a link points to.
    if (!written || renameat(folder, tmp.constData(), folder, target.name.constData()) != 0) {
        // A failed rename has its reason in errno, an earlier step in error; it is copied before
        // unlinkat can overwrite errno.
        const int e = written ? errno : error;
        unlinkat(folder, tmp.constData(), 0);
        return failed(e);
    }
    return {};
}

} // namespace quorvel
