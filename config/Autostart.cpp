#include "config/Autostart.h"

#include "config/FileMessages.h"
#include "config/FileReplace.h"
#include "core/SystemError.h"
#include "core/UniqueFd.h"
#include "core/Version.h"
#include "log/WritePath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel
{

namespace
{

QString entryName()
{
    return QLatin1String(applicationId) + QStringLiteral(".desktop");
}

// The user's configuration folder. A relative XDG_CONFIG_HOME is invalid and ignored, as the
// XDG base directory rules say: it would put the entry where no desktop looks.
QString configHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::homePath() + QStringLiteral("/.config");
}

// The autostart folder, opened to change entries in: made when missing; a link in its place
// is followed only when the link and the folder it names are the user's, and the folder must
// be the user's too. On failure the descriptor is invalid and reason says why.
UniqueFd openAutostartFolder(bool create, QString &reason)
{
    const QString home = configHome();
    errno = 0;
    if (create && !QDir().mkpath(home)) {
        reason = errno != 0
                     ? systemErrorText(errno)
                     : QStringLiteral("フォルダー「%1」を作成できません").arg(shownPath(home));
        return {};
    }
    const UniqueFd at(open(QFile::encodeName(home).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at) {
        reason = systemErrorText(errno);
        return {};
    }
    const QString shown = shownPath(home + QStringLiteral("/autostart"));
    if (create && mkdirat(at.get(), "autostart", 0700) != 0 && errno != EEXIST) {
        reason = systemErrorText(errno);
        return {};
    }
    UniqueFd dir = openFolderForWriting(at.get(), "autostart", shown, reason);
    struct stat st;
    if (dir && (fstat(dir.get(), &st) != 0 || !ownedByUser(st))) {
        reason = QStringLiteral("「%1」はほかのユーザーのフォルダーです").arg(shown);
        return {};
    }
    return dir;
}

QString folderPath(const UniqueFd &dir)
{
    // The very folder checked, whatever its path leads to by now.
    return QStringLiteral("/proc/self/fd/%1").arg(dir.get());
}

// A desktop entry's value: the escapes of its string type undone.
QString entryValue(const QString &raw)
{
    QString v;
    for (qsizetype k = 0; k < raw.size(); ++k) {
        if (raw[k] != u'\\' || k + 1 == raw.size()) {
            v += raw[k];
            continue;
        }
        const QChar c = raw[++k];
        v += c == u's' ? QChar(u' ') : c == u'n' ? QChar(u'\n') : c == u't' ? QChar(u'\t')
           : c == u'r' ? QChar(u'\r') : c;
    }
    return v;
}

bool isTrue(const QString &value)
{
    return value == QLatin1String("true");
}

} // namespace

QString autostartPath()
{
    return configHome() + QStringLiteral("/autostart/") + entryName();
}

bool entryStartsProgram(const QByteArray &entry)
{
    bool inMain = false, seenMain = false;
    bool hidden = false, disabled = false;
    QString tryExec;
    for (const QByteArray &rawLine : entry.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(u'[')) {
            inMain = line == QLatin1String("[Desktop Entry]");
            seenMain = seenMain || inMain;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inMain || line.startsWith(u'#') || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = entryValue(line.mid(eq + 1).trimmed());
        if (key == QLatin1String("Hidden"))
            hidden = isTrue(value);
        else if (key == QLatin1String("X-GNOME-Autostart-enabled"))
            disabled = !isTrue(value);
        else if (key == QLatin1String("TryExec"))
            tryExec = value;
    }
    if (!seenMain || hidden || disabled)
        return false;
    // A program that is gone (the package purged) starts nothing.
    if (tryExec.isEmpty())
        return true;
    if (QDir::isAbsolutePath(tryExec)) {
        const QFileInfo program(tryExec);
        return program.isFile() && program.isExecutable();
    }
    return !QStandardPaths::findExecutable(tryExec).isEmpty();
}

bool autostartEnabled()
{
    QFile f(autostartPath());
    // An entry far larger than any desktop entry is not one of ours.
    if (!f.open(QIODevice::ReadOnly) || f.size() > 64 * 1024)
        return false;
    return entryStartsProgram(f.read(64 * 1024));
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

QString desktopString(const QString &value)
{
    QString v;
    for (QChar c : value)
        v += c == u'\\' ? QStringLiteral("\\\\") : c == u'\n' ? QStringLiteral("\\n")
           : c == u'\t' ? QStringLiteral("\\t") : c == u'\r' ? QStringLiteral("\\r") : QString(c);
    return v;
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
                          "TryExec=%2\n"
                          "Icon=%3\n"
                          "Terminal=false\n")
        .arg(desktopExec(launcher), desktopString(launcher), QLatin1String(applicationId));
}

FileResult enableAutostart(const QString &launcher)
{
    const QString path = autostartPath();
    const auto failed = [&](const QString &reason) {
        return FileResult::failure(
            QStringLiteral("ログイン時に起動するためのファイル「%1」を作成できません（%2）。")
                .arg(shownPath(path), reason));
    };
    QString reason;
    const UniqueFd folder = openAutostartFolder(true, reason);
    if (!folder)
        return failed(reason);
    const ReplaceOutcome r = replaceFileContents(folderPath(folder) + u'/' + entryName(),
                                                 autostartEntry(launcher).toUtf8());
    if (!r.refusal.isEmpty())
        return failed(r.refusal);
    if (r.error != 0)
        return failed(systemErrorText(r.error));
    return FileResult::success();
}

FileResult disableAutostart()
{
    const QString path = autostartPath();
    const auto failed = [&](const QString &reason) {
        return FileResult::failure(
            QStringLiteral("ログイン時に起動するためのファイル「%1」を削除できません（%2）。")
                .arg(shownPath(path), reason));
    };
    struct stat st;
    // No folder, no entry: nothing to do.
    if (lstat(QFile::encodeName(configHome() + QStringLiteral("/autostart")).constData(), &st) != 0 &&
        errno == ENOENT)
        return FileResult::success();
    QString reason;
    const UniqueFd folder = openAutostartFolder(false, reason);
    if (!folder)
        return failed(reason);
    // A link in the entry's place is removed itself, never what it names.
    const QByteArray name = QFile::encodeName(entryName());
    if (unlinkat(folder.get(), name.constData(), 0) == 0 || errno == ENOENT)
        return FileResult::success();
    return failed(systemErrorText(errno));
}

} // namespace quorvel
