/*
 * Takes the working folder for one program and makes the log folder in it; failure is told through
 * the returned lock or sentence, and the caller decides what follows.
 */
#include "run/RunFolder.h"

#include "config/BrokenFiles.h"
#include "log/LogLayout.h"

#include <QDir>
#include <QFileInfo>

namespace quorvel
{

FolderLock holdWorkingFolder(const QString &lockPath)
{
    FolderLock lock = FolderLock::acquireFile(lockPath);
    if (lock.held())
        removeInterruptedSaves();
    return lock;
}

QString prepareLogFolder()
{
    const QFileInfo log(logFolderName());
    // A symbolic link to nothing counts as absent here; mkdir() then fails on it, and it is told
    // as a folder that cannot be made.
    if (!log.exists()) {
        if (!QDir().mkdir(logFolderName()))
            return QStringLiteral(
                       "ログ用のフォルダー「%1」を作成できません。ログは記録されませんが、"
                       "監視は続けます。")
                .arg(log.absoluteFilePath());
    } else if (!log.isDir()) {
        return QStringLiteral("「%1」はフォルダーではなくファイルのため、ログを記録できません。"
                              "監視は続けます。")
            .arg(log.absoluteFilePath());
    }
    return {};
}

} // namespace quorvel
