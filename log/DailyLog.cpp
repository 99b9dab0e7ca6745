#include "log/DailyLog.h"

#include "core/SystemError.h"
#include "log/LogLayout.h"
#include "log/WritePath.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringEncoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quorvel
{

namespace
{

bool isEastAsianWide(char32_t c)
{
    struct Range {
        char32_t from, to;
    };
    // Wide (W) and full-width (F) ranges of the Unicode East Asian Width property.
    static constexpr Range ranges[] = {
        {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
        {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
        {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
        {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
        {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
        {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
        {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
        {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
        {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
        {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
        {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
        {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x18CFF},
        {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
        {0x1F191, 0x1F19A}, {0x1F200, 0x1F2FF}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
        {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD},
        {0x30000, 0x3FFFD},
    };
    for (const Range &r : ranges) {
        if (c < r.from)
            return false;
        if (c <= r.to)
            return true;
    }
    return false;
}

// Characters that Qt's CP932 encoder refuses although CP932 holds them: Windows writes the
// JIS forms of these as the full-width characters (0x8191 ￠, 0x8192 ￡, 0x81CA ￢, 0x8161 ∥,
// 0x817C －, 0x815C ―), two bytes each.
bool isCp932WideFallback(char32_t c)
{
    switch (c) {
    case 0x00A2: // ¢
    case 0x00A3: // £
    case 0x00AC: // ¬
    case 0x2014: // — (the JIS mapping of 0x815C)
    case 0x2016: // ‖
    case 0x2212: // −
        return true;
    default:
        return false;
    }
}

int characterColumns(char32_t c)
{
    if (c < 0x80)
        return 1;
    if (isCp932WideFallback(c))
        return 2;
    // Per thread: the log's writer and readers may run on different threads.
    thread_local QHash<char32_t, int> cache;
    const auto hit = cache.constFind(c);
    if (hit != cache.constEnd())
        return *hit;
    QStringEncoder encoder("Shift_JIS", QStringEncoder::Flag::Stateless);
    const QString one = QString::fromUcs4(&c, 1);
    const QByteArray bytes = encoder.encode(one);
    int columns;
    if (!encoder.hasError() && !bytes.isEmpty() && !(bytes.size() == 1 && bytes[0] == '?'))
        columns = int(bytes.size());
    else
        columns = isEastAsianWide(c) ? 2 : 1;
    cache.insert(c, columns);
    return columns;
}

} // namespace

int logColumns(const QString &text)
{
    int columns = 0;
    for (char32_t c : text.toUcs4())
        columns += characterColumns(c);
    return columns;
}

QByteArray formatLogLine(const QStringList &fields)
{
    QByteArray line;
    int column = 0; // columns used so far
    for (qsizetype k = 0; k < fields.size(); ++k) {
        line += fields[k].toUtf8();
        column += logColumns(fields[k]);
        if (k + 1 < fields.size()) {
            // Print zones start at columns 1, 15, 29 ...: always at least one space.
            const int pad = kLogZoneColumns - column % kLogZoneColumns;
            line += QByteArray(pad, ' ');
            column += pad;
        }
    }
    line += "\r\n";
    return line;
}

QString formatLogDateTime(const QDateTime &when)
{
    // Midnight as shown: the milliseconds of the clock play no part.
    const QTime t = when.time();
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0)
        return when.toString(QStringLiteral("yyyy/MM/dd"));
    return when.toString(QStringLiteral("yyyy/MM/dd H:mm:ss"));
}

namespace
{
QString hexDigits(char16_t u, int width)
{
    return QString::number(u, 16).toUpper().rightJustified(width, QChar('0'));
}
} // namespace

QString logFieldText(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0))
            shown += QStringLiteral("\\x") + hexDigits(u, 2);
        else if (u == 0x2028 || u == 0x2029) // line and paragraph separators
            shown += QStringLiteral("\\u") + hexDigits(u, 4);
        else
            shown += c;
    }
    return shown;
}

DailyLog::~DailyLog()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void DailyLog::open(int viewMode)
{
    m_writing.emplace();
    m_error.clear();
    m_block.clear();
    const QDate today = m_clock.now().date();
    const QString fileName = dayFileName(today);
    m_path = QDir::current().filePath(dayLogPath(logFolderName(), today));
    if (!openDayFile(QFile::encodeName(fileName)))
        return;
    mendTornLine();
    m_block += logBlockHeader(viewMode);
}

bool DailyLog::openDayFile(const QByteArray &fileName)
{
    QString reason;
    const UniqueFd folder =
        openFolderForWriting(AT_FDCWD, QFile::encodeName(logFolderName()), logFolderName(), reason);
    if (!folder) {
        fail(reason);
        return false;
    }
    // Never through a link, never into a FIFO or device (O_NONBLOCK: opening one must not
    // wait), read access only to look at the last line.
    const int flags = O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = openat(folder.get(), fileName.constData(), O_RDWR | flags, 0666);
    if (fd < 0 && errno == EACCES)
        fd = openat(folder.get(), fileName.constData(), O_WRONLY | flags, 0666);
    if (fd < 0) {
        fail(errno == ELOOP ? QStringLiteral("シンボリックリンクになっています")
                            : systemErrorText(errno));
        return false;
    }
    m_fd = fd;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        fail(systemErrorText(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        fail(QStringLiteral("通常のファイルではありません"));
        return false;
    }
    // A second name means someone linked the day's file to a file of theirs or the system's.
    if (st.st_nlink > 1) {
        fail(QStringLiteral("ハードリンクでほかの名前も付いたファイルです"));
        return false;
    }
    return true;
}

void DailyLog::mendTornLine()
{
    // A write cut short (a full disk, a crash) can leave the last line without its CR LF:
    // end it, so the new block starts on a line of its own.
    struct stat st;
    if (fstat(m_fd, &st) != 0) {
        fail(systemErrorText(errno));
        return;
    }
    m_blockStart = st.st_size;
    if (st.st_size == 0)
        return;
    char tail[2] = {0, 0};
    const off_t from = st.st_size >= 2 ? st.st_size - 2 : 0;
    const ssize_t got = pread(m_fd, tail, 2, from);
    if (got <= 0) // opened write-only: nothing to look at
        return;
    if (got == 2 && tail[0] == '\r' && tail[1] == '\n')
        return;
    m_block += tail[got - 1] == '\r' ? QByteArrayLiteral("\n") : QByteArrayLiteral("\r\n");
}

void DailyLog::writePoint(const QString &name, const QString &address, bool failed)
{
    if (m_fd < 0)
        return;
    QStringList fields{formatLogDateTime(m_clock.now()), logFieldText(name), logFieldText(address)};
    if (failed)
        fields << logFailureText();
    m_block += formatLogLine(fields);
}

void DailyLog::close()
{
    if (m_fd >= 0)
        writeBlock();
    m_block.clear();
    m_writing.reset();
    if (m_fd < 0)
        return;
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0 && errno != EINTR && m_error.isEmpty())
        fail(systemErrorText(errno));
}

void DailyLog::writeBlock()
{
    // The whole block in one write: a process ended in the middle of a pass leaves no part
    // of it behind.
    const char *data = m_block.constData();
    qsizetype left = m_block.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            // A full disk or a file size limit takes part of the block: cut the file back
            // to its length before it, so that no torn line or half a block stays.
            while (::ftruncate(m_fd, m_blockStart) != 0 && errno == EINTR) {
            }
            fail(systemErrorText(error));
            return;
        }
        data += n;
        left -= n;
    }
}

void DailyLog::fail(const QString &reason)
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_error.isEmpty())
        return;
    // Told by the pass's report, once per trouble, in each program's own way.
    m_error = QStringLiteral("ログファイル「%1」に書き込めません（%2）。")
                  .arg(QDir::toNativeSeparators(m_path), reason);
}

} // namespace quorvel
