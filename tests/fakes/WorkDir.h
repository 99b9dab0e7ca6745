#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace quorvel
{

// A fresh temporary folder as the current directory for the lifetime of the object.
class WorkDir
{
public:
    // In the system's temporary folder, or under base when one is given.
    explicit WorkDir(const QString &base = QString())
        : m_dir(base.isEmpty() ? QDir::tempPath() + "/quorvel-XXXXXX" : base + "/quorvel-XXXXXX"),
          m_old(QDir::currentPath())
    {
        QDir::setCurrent(m_dir.path());
    }
    ~WorkDir()
    {
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir::setCurrent(m_old);
    }
    QString path() const { return m_dir.path(); }

    static QByteArray read(const QString &name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(name);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }
    void setReadOnly(bool readOnly)
    {
        QFile::Permissions p = QFile::ReadOwner | QFile::ExeOwner;
        if (!readOnly)
            p |= QFile::WriteOwner;
        QFile::setPermissions(m_dir.path(), p);
    }

private:
    QTemporaryDir m_dir;
    QString m_old;
};

} // namespace quorvel
