#pragma once

#include "core/UniqueFd.h"

#include <QByteArray>
#include <QString>

namespace quorvel
{

// The lock that lets one program at a time monitor a working folder: the desktop program of
// any login on any machine sharing the folder, or the service. Taken before anything in the
// folder is read; kept until the object goes.
//
// The exclusion is a lock the kernel holds and drops when the process ends, however it ends
// (a crash, SIGKILL, a power cut): flock on the working folder itself, which needs neither
// free space nor write access, and flock on the lock file where that file can be opened for
// writing. On NFS and CIFS the lock on the file is the one that reaches the server, and with
// it programs on other machines; the folder's own lock is of this machine only there.
// The lock file only names the holder (process, program, host), for the message a second
// program gives; an empty, unreadable or stale lock file never blocks a start, and a FIFO or
// any other file that is not regular is never opened in a way that could wait.
class FolderLock
{
public:
    enum class State {
        Held,        // this object holds the lock
        HeldByOther, // another program holds it: holderPid, holderHost, holderProgram tell whom
        Unavailable, // no lock of any kind could be had (error tells why): nobody may monitor
    };

    // The name of the lock file in a working folder.
    static QString fileName();
    // Takes the lock of the working folder dir.
    static FolderLock acquire(const QString &dir);
    // Takes the lock of the folder that holds lockPath, with lockPath as its lock file (a
    // working folder's lock file is dir/fileName()).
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

    // For standard error or the journal when the lock is not held: which folder, who holds
    // it, and, for a lock from another machine that only its file tells of, which file to
    // remove once that machine's program is gone. programName begins the text ("quorvel:
    // ..."). Empty while held.
    QString explanation(const QString &programName, bool japanese) const;
    // While held: a Japanese sentence when the lock file cannot name this program (a file of
    // another user naming a process that has ended, or no regular file): which file to
    // remove, and why. Else empty.
    QString warning() const { return m_warning; }

    // Gives the lock up now (the lock file this program wrote is removed).
    void release();

private:
    FolderLock() = default;

    State m_state = State::Unavailable;
    QString m_lockPath;
    qint64 m_holderPid = 0;
    QString m_holderHost;
    QString m_holderProgram;
    bool m_holderElsewhere = false;
    bool m_onlyFileTells = false; // held by another machine as far as its lock file tells
    QString m_error;
    QString m_warning;
    UniqueFd m_folder;     // the working folder, locked
    UniqueFd m_file;       // the lock file, locked, when it could be opened for writing
    bool m_wrote = false;  // the lock file names this process
};

} // namespace quorvel
