#pragma once

#include <QString>

#include <memory>

class QLockFile;

namespace quorvel
{

// The lock that lets one program at a time monitor a working folder: the desktop program of
// any login on any machine sharing the folder, or the service. Taken before anything in the
// folder is read; kept until the object goes.
//
// A lock left by a process of this machine that is gone is taken over. A lock from another
// machine (another machine id) is never taken over, since whether its program still runs
// cannot be seen from here: the user removes it once that program has ended.
class FolderLock
{
public:
    enum class State {
        Held,       // this object holds the lock
        HeldByOther, // another program holds it: holderPid, holderHost, holderProgram tell whom
        Unavailable, // no lock could be made (a folder others own, a full disk): error tells why
    };

    // The name of the lock file in a working folder.
    static QString fileName();
    // Takes the lock of the working folder dir.
    static FolderLock acquire(const QString &dir);
    // Takes the lock file at lockPath (a working folder's lock is dir/fileName()).
    static FolderLock acquireFile(const QString &lockPath);

    FolderLock(FolderLock &&) noexcept;
    FolderLock &operator=(FolderLock &&) noexcept;
    ~FolderLock();

    State state() const { return m_state; }
    bool held() const { return m_state == State::Held; }
    QString lockPath() const { return m_lockPath; }
    qint64 holderPid() const { return m_holderPid; }
    QString holderHost() const { return m_holderHost; }
    QString holderProgram() const { return m_holderProgram; }
    bool holderElsewhere() const { return m_holderElsewhere; } // another machine holds it
    QString error() const { return m_error; }

    // For standard error when the lock is not held: which folder, who holds it, and, for a
    // lock from another machine, which file to remove once that machine's program is gone.
    // programName begins the text ("quorvel: ..."). Empty while held.
    QString explanation(const QString &programName, bool japanese) const;

    // Gives the lock up now (the file is removed).
    void release();

private:
    FolderLock() = default;

    State m_state = State::Unavailable;
    QString m_lockPath;
    qint64 m_holderPid = 0;
    QString m_holderHost;
    QString m_holderProgram;
    bool m_holderElsewhere = false;
    QString m_error;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace quorvel
