#include "config/FolderLock.h"

#include "config/FileMessages.h"
#include "core/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#include <cerrno>

namespace quorvel
{

namespace
{

// What a lock file says of its holder: the lines QLockFile writes (process id, program,
// host name, machine id, boot id).
struct Holder {
    qint64 pid = 0;
    QString program;
    QString host;
    QByteArray machineId;
};

bool readHolder(const QString &lockPath, Holder &holder)
{
    QFile file(lockPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.read(4096).split('\n');
    bool ok = false;
    holder.pid = lines.value(0).toLongLong(&ok);
    if (!ok || holder.pid <= 0)
        return false;
    holder.program = QString::fromUtf8(lines.value(1));
    holder.host = QString::fromUtf8(lines.value(2));
    holder.machineId = lines.value(3);
    return true;
}

// The same test QLockFile makes before it takes a lock over: the machine id when both
// sides know one, else the host name.
bool fromAnotherMachine(const Holder &holder)
{
    const QByteArray ours = QSysInfo::machineUniqueId();
    if (!holder.machineId.isEmpty() && !ours.isEmpty())
        return holder.machineId != ours;
    return !holder.host.isEmpty() && holder.host != QSysInfo::machineHostName();
}

} // namespace

QString FolderLock::fileName()
{
    return QStringLiteral(".quorvel.lock");
}

FolderLock FolderLock::acquire(const QString &dir)
{
    return acquireFile(QDir(dir).absoluteFilePath(fileName()));
}

FolderLock FolderLock::acquireFile(const QString &lockPath)
{
    FolderLock result;
    result.m_lockPath = lockPath;
    auto lock = std::make_unique<QLockFile>(lockPath);
    // Only a lock whose process is gone is stale, never one that is merely old: a run
    // lasts for months.
    lock->setStaleLockTime(0);
    // A holder that ends between the attempt and the reading of its file leaves nothing to
    // read: then the lock is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        errno = 0;
        if (lock->tryLock(0)) {
            result.m_state = State::Held;
            result.m_lock = std::move(lock);
            return result;
        }
        const int error = errno;
        if (lock->error() != QLockFile::LockFailedError) {
            result.m_state = State::Unavailable;
            result.m_error = lock->error() == QLockFile::PermissionError
                                 ? QStringLiteral("書き込みが許可されていません")
                                 : systemErrorText(error ? error : EIO);
            return result;
        }
        Holder holder;
        if (readHolder(lockPath, holder)) {
            result.m_state = State::HeldByOther;
            result.m_holderPid = holder.pid;
            result.m_holderHost = holder.host;
            result.m_holderProgram = holder.program;
            result.m_holderElsewhere = fromAnotherMachine(holder);
            return result;
        }
    }
    // Held, but by whom cannot be read (a file being written, or not QLockFile's).
    result.m_state = State::HeldByOther;
    return result;
}

FolderLock::FolderLock(FolderLock &&) noexcept = default;
FolderLock &FolderLock::operator=(FolderLock &&) noexcept = default;
FolderLock::~FolderLock() = default;

void FolderLock::release()
{
    m_lock.reset();
    if (m_state == State::Held)
        m_state = State::Unavailable;
}

QString FolderLock::explanation(const QString &programName, bool japanese) const
{
    const QString lock = shownPath(m_lockPath);
    const QString folder = shownPath(QFileInfo(m_lockPath).absolutePath());
    // The holder's lines come from a file others may write: shown, never obeyed.
    const QString host = visibleText(m_holderHost.isEmpty() ? QStringLiteral("?") : m_holderHost);
    const auto who = [this] {
        const QString program = visibleText(m_holderProgram);
        return program.isEmpty() ? QString::number(m_holderPid)
                                 : QStringLiteral("%1 %2").arg(QString::number(m_holderPid), program);
    };
    switch (m_state) {
    case State::Held:
        return {};
    case State::Unavailable:
        if (japanese)
            return QStringLiteral("%1: 作業フォルダー「%2」のロックファイル「%3」を作れません（%4）。\n")
                .arg(programName, folder, lock, m_error);
        return QStringLiteral("%1: cannot create the lock file %3 of the working folder %2 (%4).\n")
            .arg(programName, folder, lock, m_error);
    case State::HeldByOther:
        break;
    }
    QString text;
    if (m_holderPid <= 0)
        text = japanese ? QStringLiteral("%1: 作業フォルダー「%2」はほかのプログラムが監視しています。"
                                         "起動せずに終わります。\n")
                              .arg(programName, folder)
                        : QStringLiteral("%1: the working folder %2 is monitored by another "
                                         "program; not starting.\n")
                              .arg(programName, folder);
    else
        text = japanese ? QStringLiteral("%1: 作業フォルダー「%2」はほかのプログラムが監視しています"
                                         "（ホスト %3 のプロセス %4）。起動せずに終わります。\n")
                              .arg(programName, folder, host, who())
                        : QStringLiteral("%1: the working folder %2 is monitored by another "
                                         "program (process %4 on host %3); not starting.\n")
                              .arg(programName, folder, host, who());
    // A lock of this machine goes with its process; one of another machine, or one that
    // names no process, stays until removed by hand.
    if (m_holderElsewhere || m_holderPid <= 0)
        text += japanese ? QStringLiteral("%1: そのプログラムが終わっているのにこの表示が出るときは、"
                                          "ロックファイル「%2」を削除してください。\n")
                               .arg(programName, lock)
                         : QStringLiteral("%1: if that program has ended, remove the lock file "
                                          "%2.\n")
                               .arg(programName, lock);
    return text;
}

} // namespace quorvel
