#include "config/FolderLock.h"

#include "config/FileMessages.h"
#include "core/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel
{

namespace
{

// What a lock file says of its holder: process id, program, host name, machine id, boot id,
// one a line (the lines QLockFile writes too).
struct Holder {
    qint64 pid = 0;
    QString program;
    QString host;
    QByteArray machineId;
};

// The holder a lock file names; false for a file that names none (empty, torn, unreadable,
// or not a regular file, which is never read: opening a FIFO must not wait).
bool readHolder(int folder, const QByteArray &name, Holder &holder)
{
    const UniqueFd fd(
        ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {
    };
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    char text[4096];
    ssize_t n;
    do
        n = ::pread(fd.get(), text, sizeof text, 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    const QList<QByteArray> lines = QByteArray(text, n).split('\n');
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

bool processRuns(qint64 pid)
{
    return pid > 0 && pid <= INT_MAX && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// 0 when this descriptor now holds the lock, EWOULDBLOCK when another one does, else errno.
int lockNow(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        return errno == EAGAIN ? EWOULDBLOCK : errno;
    }
    return 0;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

QByteArray ownHolderText()
{
    return QByteArray::number(::getpid()) + '\n' + QByteArray(program_invocation_short_name) +
           '\n' + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() +
           '\n' + QSysInfo::bootUniqueId() + '\n';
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
    const QFileInfo place(lockPath);
    const QByteArray name = QFile::encodeName(place.fileName());
    UniqueFd folder(::open(QFile::encodeName(place.absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        result.m_error = systemErrorText(errno);
        return result;
    }
    const int folderLock = lockNow(folder.get());

    // The lock file, where it can be opened for writing: never through a link, never a file
    // that is not regular (looked at first, and O_NONBLOCK should one be put there meanwhile).
    UniqueFd file;
    int fileLock = ENOENT;
    struct stat there {
    };
    const bool exists = ::fstatat(folder.get(), name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    const bool regular = !exists || S_ISREG(there.st_mode);
    if (folderLock != EWOULDBLOCK && regular) {
        // A holder that ends removes its file: the lock taken must be on the file still there.
        for (int attempt = 0; attempt < 3; ++attempt) {
            file.reset(::openat(folder.get(), name.constData(),
                                O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                                0644));
            struct stat opened {
            };
            if (!file || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
                fileLock = file ? EINVAL : errno;
                file.reset();
                break;
            }
            fileLock = lockNow(file.get());
            if (fileLock != 0) {
                file.reset();
                break;
            }
            struct stat now {
            };
            if (::fstatat(folder.get(), name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                sameFile(now, opened))
                break;
            file.reset();
            fileLock = ENOENT;
        }
    }

    Holder holder;
    const bool named = readHolder(folder.get(), name, holder);
    const auto tellHolder = [&] {
        if (!named)
            return;
        result.m_holderElsewhere = fromAnotherMachine(holder);
        // A file left by a process of this machine that has ended names nobody.
        if (!result.m_holderElsewhere && !processRuns(holder.pid))
            return;
        result.m_holderPid = holder.pid;
        result.m_holderHost = holder.host;
        result.m_holderProgram = holder.program;
    };

    if (folderLock == EWOULDBLOCK || fileLock == EWOULDBLOCK) {
        result.m_state = State::HeldByOther;
        tellHolder();
        return result;
    }
    if (folderLock != 0 && fileLock != 0) {
        result.m_error =
            QStringLiteral("フォルダーのロック：%1、ロックファイル：%2")
                .arg(systemErrorText(folderLock),
                     fileLock == EINVAL ? QStringLiteral("通常のファイルではありません")
                                        : systemErrorText(fileLock));
        return result;
    }
    // Only the folder's own lock, which on a shared folder is this machine's alone: a lock
    // file of another machine that this program cannot take may still stand for a program
    // there, and is kept until removed by hand.
    if (!file && named && fromAnotherMachine(holder)) {
        result.m_state = State::HeldByOther;
        result.m_onlyFileTells = true;
        tellHolder();
        return result;
    }

    result.m_state = State::Held;
    result.m_folder = std::move(folder);
    if (file) {
        // Only a name for messages: a disk too full to hold it leaves the file empty, and an
        // empty file blocks nobody.
        const QByteArray text = ownHolderText();
        result.m_wrote = ::ftruncate(file.get(), 0) == 0 &&
                         ::pwrite(file.get(), text.constData(), size_t(text.size()), 0) ==
                             text.size();
        if (!result.m_wrote)
            [[maybe_unused]] const int ignored = ::ftruncate(file.get(), 0);
        result.m_file = std::move(file);
        return result;
    }
    // The file cannot name this program: say which file stands in the way, where removing it
    // would help (a read-only folder aside).
    const QString shown = shownPath(lockPath);
    if (exists && !regular) {
        result.m_warning =
            QStringLiteral("ロックファイル「%1」は通常のファイルではないため、監視中のプログラムの名前を"
                           "書き込めません（ほかのプログラムを起動しても、どのプログラムが監視中かは"
                           "示されません）。削除してください。")
                .arg(shown);
    } else if (exists && there.st_uid != ::geteuid()) {
        const QString whom = named && !processRuns(holder.pid)
                                 ? QStringLiteral("もう終わったプロセス %1 を示しています")
                                       .arg(holder.pid)
                                 : QStringLiteral("監視中のプログラムを示していません");
        result.m_warning =
            QStringLiteral("ロックファイル「%1」はほかのユーザー（UID %2）が作ったもので、%3。"
                           "このプログラムでは書き換えられないため、ほかのプログラムを起動しても、どの"
                           "プログラムが監視中かは正しく示されません。そのユーザーか管理者に削除して"
                           "もらってください。")
                .arg(shown, QString::number(there.st_uid), whom);
    }
    return result;
}

FolderLock::FolderLock(FolderLock &&) noexcept = default;
FolderLock &FolderLock::operator=(FolderLock &&other) noexcept
{
    if (this != &other) {
        release();
        m_state = other.m_state;
        m_lockPath = std::move(other.m_lockPath);
        m_holderPid = other.m_holderPid;
        m_holderHost = std::move(other.m_holderHost);
        m_holderProgram = std::move(other.m_holderProgram);
        m_holderElsewhere = other.m_holderElsewhere;
        m_onlyFileTells = other.m_onlyFileTells;
        m_error = std::move(other.m_error);
        m_warning = std::move(other.m_warning);
        m_folder = std::move(other.m_folder);
        m_file = std::move(other.m_file);
        m_wrote = std::exchange(other.m_wrote, false);
    }
    return *this;
}

FolderLock::~FolderLock()
{
    release();
}

void FolderLock::release()
{
    if (m_file && m_wrote && m_folder) {
        // Removed only while it is still the file this program locked and wrote.
        const QByteArray name = QFile::encodeName(QFileInfo(m_lockPath).fileName());
        struct stat mine {
        }, there {};
        if (::fstat(m_file.get(), &mine) == 0 &&
            ::fstatat(m_folder.get(), name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(mine, there))
            ::unlinkat(m_folder.get(), name.constData(), 0);
    } else if (m_file && m_wrote) {
        ::unlink(QFile::encodeName(m_lockPath).constData());
    }
    m_wrote = false;
    m_file.reset();
    m_folder.reset();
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
            return QStringLiteral("%1: 作業フォルダー「%2」をロックできません（%3）。ほかのプログラムが"
                                  "同じフォルダーを監視するのを防げないため、監視しません。\n")
                .arg(programName, folder, m_error);
        return QStringLiteral("%1: cannot lock the working folder %2 (%3); without a lock another "
                              "program could monitor it too, so this one does not.\n")
            .arg(programName, folder, m_error);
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
    // A lock the kernel holds goes with its process. Only a lock file of another machine that
    // this program could not lock stays until removed by hand.
    if (m_onlyFileTells)
        text += japanese ? QStringLiteral("%1: そのプログラムが終わっているのにこの表示が出るときは、"
                                          "ロックファイル「%2」を削除してください。\n")
                               .arg(programName, lock)
                         : QStringLiteral("%1: if that program has ended, remove the lock file "
                                          "%2.\n")
                               .arg(programName, lock);
    return text;
}

} // namespace quorvel
