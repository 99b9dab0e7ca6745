#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <sys/stat.h>

namespace quorvel
{

// Things a user's disk may hold in place of a configuration file, beside plain bytes.
enum class BadKind { Bytes, Fifo, DevZeroLink, Folder, Unreadable };

inline void makeBadFile(const QString &name, BadKind kind, const QByteArray &bytes)
{
    switch (kind) {
    case BadKind::Fifo:
        ::mkfifo(QFile::encodeName(name).constData(), 0600);
        break;
    case BadKind::DevZeroLink:
        QFile::link(QStringLiteral("/dev/zero"), name);
        break;
    case BadKind::Folder:
        QDir().mkdir(name);
        break;
    case BadKind::Bytes:
    case BadKind::Unreadable: {
        QFile f(name);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
        f.close();
        if (kind == BadKind::Unreadable)
            QFile::setPermissions(name, QFile::WriteOwner);
        break;
    }
    }
}

// Everything the current folder holds, each entry by name with its kind and, for a
// regular file, its bytes; a link by its target. Reading never opens a FIFO or a device.
inline QMap<QString, QByteArray> folderSnapshot()
{
    QMap<QString, QByteArray> entries;
    const QFileInfoList list =
        QDir().entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : list) {
        QByteArray what;
        struct stat st {
        };
        ::lstat(QFile::encodeName(info.fileName()).constData(), &st);
        if (S_ISLNK(st.st_mode)) {
            what = "link to " + QFile::encodeName(info.symLinkTarget());
        } else if (S_ISFIFO(st.st_mode)) {
            what = "fifo";
        } else if (S_ISDIR(st.st_mode)) {
            what = "folder";
        } else if (S_ISREG(st.st_mode)) {
            // Made readable for the snapshot and put back as it was (root reads anyway).
            const QByteArray name = QFile::encodeName(info.fileName());
            ::chmod(name.constData(), st.st_mode | S_IRUSR);
            what = "file " + QByteArray::number(uint(st.st_mode), 8) + ": ";
            QFile f(info.fileName());
            if (f.open(QIODevice::ReadOnly))
                what += f.readAll();
            f.close();
            ::chmod(name.constData(), st.st_mode & 07777);
        } else {
            what = "other";
        }
        entries.insert(info.fileName(), what);
    }
    return entries;
}

} // namespace quorvel
