/*
 * Finds the help page on disk and hands a URL to xdg-open as a separate process. The lookup is
 * synchronous and returns both the hit and the list of places tried. The launch reports back later
 * through a callback, driven by the process's signals, so it needs a running event loop.
 */
#include "ui/Help.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace quorvel
{

void openInBrowser(const QUrl &url, std::function<void(bool opened)> done)
{
    // Not parented: a browser still open when the program ends is left running.
    auto *process = new QProcess;
    process->setProgram(QStringLiteral("xdg-open"));
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString()});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Both connections hold a copy of this lambda, so the flag is shared: a crash raises
    // errorOccurred and finished, yet done must run once and the process be released once.
    auto finish = [process, done, told = std::make_shared<bool>(false)](bool opened) {
        if (std::exchange(*told, true))
            return;
        process->deleteLater();
        done(opened);
    };
    QObject::connect(process, &QProcess::errorOccurred, process, [process, finish](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart || process->state() == QProcess::NotRunning)
            finish(false);
    });
    QObject::connect(process, &QProcess::finished, process,
                     [finish](int status, QProcess::ExitStatus how) {
                         finish(how == QProcess::NormalExit && status == 0);
                     });
    process->start();
}

HelpLookup findHelpPage()
{
    HelpLookup lookup;
    const QString name = QString::fromLatin1(kHelpFileName);
    const QDir programDir(QCoreApplication::applicationDirPath());
    // Beside the program (the build folder), then installed: the program in bin/ or in
    // libexec/quorvel/, the page in share/quorvel/.
    QStringList candidates{
        programDir.filePath(name),
        QDir::cleanPath(programDir.filePath(QStringLiteral("../share/quorvel/") + name)),
        QDir::cleanPath(programDir.filePath(QStringLiteral("../../share/quorvel/") + name))};
    for (const QString &dir :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        candidates << QDir(dir).filePath(QStringLiteral("quorvel/") + name);
    for (const QString &c : candidates) {
        // An install under /usr/bin yields /usr/share/quorvel/ twice, from the program folder and
        // from the data folders. The text comparison catches this because cleanPath has removed
        // the "..".
        if (lookup.searched.contains(c))
            continue;
        lookup.searched << c;
        // The first hit wins, but the loop goes on, so searched lists the later places too.
        if (lookup.path.isEmpty() && QFileInfo(c).isFile())
            lookup.path = c;
    }
    return lookup;
}

} // namespace quorvel
