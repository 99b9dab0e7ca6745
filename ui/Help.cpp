#include "ui/Help.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace quorvel
{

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
        if (lookup.searched.contains(c))
            continue;
        lookup.searched << c;
        if (lookup.path.isEmpty() && QFileInfo(c).isFile())
            lookup.path = c;
    }
    return lookup;
}

} // namespace quorvel
