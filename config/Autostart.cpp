#include "config/Autostart.h"

#include "config/FileMessages.h"
#include "core/SystemError.h"
#include "core/Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <unistd.h>

namespace quorvel
{

QString autostartPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/") + QLatin1String(applicationId) +
           QStringLiteral(".desktop");
}

bool autostartEnabled()
{
    return QFileInfo::exists(autostartPath());
}

QString launcherCommand(const QString &fromEnvironment, const QString &programDir)
{
    if (QDir::isAbsolutePath(fromEnvironment))
        return fromEnvironment;
    const QDir dir(programDir);
    for (const QString &candidate :
         {QStringLiteral("quorvel-launch"), QStringLiteral("../../bin/quorvel")}) {
        const QFileInfo launcher(dir.filePath(candidate));
        if (launcher.isFile() && launcher.isExecutable())
            return QDir::cleanPath(launcher.absoluteFilePath());
    }
    return QStringLiteral("quorvel");
}

QString launcherCommand()
{
    return launcherCommand(qEnvironmentVariable("QUORVEL_LAUNCHER"),
                           QCoreApplication::applicationDirPath());
}

QString desktopExec(const QString &program)
{
    // Quoting rules of the Exec key, then the escapes of a desktop entry's string values.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString exec = program;
    exec.replace(u'%', QStringLiteral("%%"));
    bool quote = false;
    for (QChar c : program)
        quote = quote || reserved.contains(c);
    if (quote) {
        QString quoted;
        for (QChar c : exec) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        exec = u'"' + quoted + u'"';
    }
    exec.replace(u'\\', QStringLiteral("\\\\"));
    return exec;
}

QString autostartEntry(const QString &launcher)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Quorvel\n"
                          "Comment=Watches the connection state of a small office network\n"
                          "Comment[ja]=ネットワークリソースの接続状況を監視・モニタリングするため"
                          "のツールです\n"
                          "Exec=%1\n"
                          "Icon=%2\n"
                          "Terminal=false\n")
        .arg(desktopExec(launcher), QLatin1String(applicationId));
}

FileResult enableAutostart(const QString &launcher)
{
    const QString path = autostartPath();
    const QString folder = QFileInfo(path).path();
    const auto failed = [&](const QString &reason) {
        return FileResult::failure(
            QStringLiteral("ログイン時に起動するためのファイル「%1」を作成できません（%2）。")
                .arg(shownPath(path), reason));
    };
    errno = 0;
    if (!QDir().mkpath(folder))
        return failed(
            errno != 0 ? systemErrorText(errno)
                       : QStringLiteral("フォルダ「%1」を作成できません").arg(shownPath(folder)));
    QSaveFile file(path);
    const QByteArray bytes = autostartEntry(launcher).toUtf8();
    errno = 0;
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        !file.commit()) {
        const int error = errno;
        const QString reason = error != 0 ? systemErrorText(error) : file.errorString();
        file.cancelWriting();
        return failed(reason);
    }
    return FileResult::success();
}

FileResult disableAutostart()
{
    const QString path = autostartPath();
    const QByteArray native = QFile::encodeName(path);
    if (::unlink(native.constData()) == 0 || errno == ENOENT)
        return FileResult::success();
    return FileResult::failure(
        QStringLiteral("ログイン時に起動するためのファイル「%1」を削除できません（%2）。")
            .arg(shownPath(path), systemErrorText(errno)));
}

} // namespace quorvel
