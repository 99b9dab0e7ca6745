/*
 * Reads and writes whole configuration files as text and turns each failure into a Japanese
 * message for the user. Reading checks the kind of file before and after opening it, collects a
 * limited number of bytes and decodes them; writing encodes the text and hands the bytes to
 * replaceFileContents(). A file that cannot be reached or read gives a plain failure, while one
 * that is too large or cannot be decoded gives badContent, so that callers can tell the two apart.
 */
#include "config/ConfigFile.h"

#include "config/FileMessages.h"
#include "config/FileReplace.h"
#include "config/TextCodec.h"
#include "core/SystemError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel
{

namespace
{

FileResult unreadable(const QString &fileName, const QString &reason)
{
    // Both values go into one arg() call, which fills the places in a single pass: a file name
    // that itself contains "%2" is not taken for a place to fill.
    return FileResult::failure(QStringLiteral("設定ファイル「%1」を読み込めません（%2）。")
                                   .arg(shownPath(fileName), reason));
}

// Only a regular file is read: a FIFO would block the open or the read for ever, a
// device may never end.
FileResult notAFile(const QString &fileName, mode_t mode)
{
    QString kind;
    if (S_ISDIR(mode))
        kind = QStringLiteral("フォルダー");
    else if (S_ISFIFO(mode))
        kind = QStringLiteral("名前付きパイプ（FIFO）");
    else if (S_ISSOCK(mode))
        kind = QStringLiteral("ソケット");
    else if (S_ISCHR(mode) || S_ISBLK(mode))
        kind = QStringLiteral("デバイス");
    else
        kind = QStringLiteral("特殊なファイル");
    return unreadable(fileName, QStringLiteral("ファイルではなく%1です").arg(kind));
}

// Owns an open descriptor, so that every return from the reader closes it. It cannot be copied,
// since two owners would close the same number twice; a negative value, from a failed open, is not
// closed.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

QString saveRefusedMessage(const QString &fileName, const ReplaceOutcome &saved)
{
    QString message = QStringLiteral("設定ファイル「%1」には保存しませんでした（%2）。")
                          .arg(shownPath(fileName), saved.refusal);
    if (saved.throughLink)
        message += QStringLiteral("シンボリックリンクの先に保存するのは、リンクとリンク先の"
                                  "ファイル、そのフォルダーがどれも自分のものであるときだけです。");
    return message;
}

} // namespace

bool configFileExists(const QString &fileName)
{
    // Links are followed: one whose target is gone counts as missing.
    return QFileInfo::exists(fileName);
}

// text is assigned only on success; after a failure the caller still has its old value.
FileResult readConfigFile(const QString &fileName, QString &text)
{
    const QByteArray path = QFile::encodeName(fileName);
    struct stat st {
    };
    // Looked at before opening as well: opening a device can have effects of its own.
    if (::stat(path.constData(), &st) != 0)
        return unreadable(fileName, systemErrorText(errno));
    if (!S_ISREG(st.st_mode))
        return notAFile(fileName, st.st_mode);
    // O_NONBLOCK: should a FIFO have taken the file's place meanwhile, open returns at once.
    const Descriptor fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return unreadable(fileName, systemErrorText(errno));
    // The path may lead to another file since the first look. fstat() asks about the file actually
    // opened, the one the reads below will use.
    if (::fstat(fd.get(), &st) != 0)
        return unreadable(fileName, systemErrorText(errno));
    if (!S_ISREG(st.st_mode))
        return notAFile(fileName, st.st_mode);
    // Whatever the size says, no more than one byte past the limit is read.
    QByteArray bytes;
    char buffer[65536];
    while (bytes.size() <= kMaxConfigFileBytes) {
        // The one extra byte tells a full file from one that is too large. With a limit of 1 MiB
        // (1048576 bytes), 16 full reads reach the limit and the next asks for 1 byte: end of file
        // there means the file fits, while a byte makes 1048577 and the file is refused below.
        const size_t want =
            size_t(qMin<qsizetype>(sizeof buffer, kMaxConfigFileBytes + 1 - bytes.size()));
        const ssize_t n = ::read(fd.get(), buffer, want);
        // A signal interrupted the read before any byte arrived, so nothing is lost by asking
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return unreadable(fileName, systemErrorText(errno));
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    if (bytes.size() > kMaxConfigFileBytes)
        return FileResult::badContent(
            QStringLiteral("設定ファイル「%1」は大きすぎるため読み込めません（1 "
                           "MiBを超えています。設定ファイルは通常数百バイトです）。")
                .arg(shownPath(fileName)));
    const DecodedText decoded = decodeConfigText(bytes);
    // stopOffset counts from 0 and the message from 1: a file whose very first byte cannot be
    // decoded is reported at byte 1.
    if (!decoded.ok)
        return FileResult::badContent(malformedFileMessage(
            fileName, decoded.stopLine,
            QStringLiteral(
                "UTF-8としてもShift-JIS（CP932）としても読めない文字があります（%1として読"
                "むと先頭から%2バイト目で読めなくなります）")
                .arg(decoded.encoding == TextEncoding::Cp932 ? QStringLiteral("Shift-JIS")
                                                             : QStringLiteral("UTF-8"),
                     QString::number(decoded.stopOffset + 1))));
    text = decoded.text;
    return FileResult::success();
}

FileResult writeConfigFile(const QString &fileName, const QString &text)
{
    return writeConfigBytes(fileName, encodeConfigText(text));
}

FileResult writeConfigBytes(const QString &fileName, const QByteArray &bytes)
{
    // Must be asked before the replacement, because the message below speaks of the state before
    // this save: only a file that was already there has earlier contents to mention.
    const bool earlier = QFileInfo::exists(fileName);
    const ReplaceOutcome saved = replaceFileContents(fileName, bytes);
    // A refusal carries its own reason as text and is looked at first; error is a system error
    // number, with 0 for none.
    if (!saved.refusal.isEmpty())
        return FileResult::failure(saveRefusedMessage(fileName, saved));
    if (saved.error != 0) {
        QString message = QStringLiteral("設定ファイル「%1」に書き込めません（%2）。")
                              .arg(shownPath(fileName), systemErrorText(saved.error));
        if (earlier)
            message += QStringLiteral("前回保存した内容はそのまま残っています。");
        return FileResult::failure(message);
    }
    return FileResult::success();
}

QString malformedFileMessage(const QString &fileName, int line, const QString &reason)
{
    return QStringLiteral("設定ファイル「%1」の%2行目が正しくありません：%3。")
        .arg(shownPath(fileName), QString::number(line), reason);
}

} // namespace quorvel
