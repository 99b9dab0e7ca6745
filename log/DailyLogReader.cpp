#include "log/DailyLogReader.h"

#include "core/NumberText.h"
#include "core/PublicModule.h"
#include "log/DailyLog.h"
#include "log/LogLayout.h"

#include <QFile>
#include <QStringDecoder>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel
{

namespace
{

// Distinct texts after the date-time are few (points × addresses × outcomes); a file that
// holds more than this is not one the writer wrote, and the cache starts afresh.
constexpr qsizetype kTailCacheLimit = 4096;

// The column where the field after one that ends at `column` starts.
int nextZone(int column)
{
    return column + kLogZoneColumns - column % kLogZoneColumns;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int digits(QByteArrayView b, qsizetype from, qsizetype count)
{
    int v = 0;
    for (qsizetype k = from; k < from + count; ++k) {
        if (!isDigit(b[k]))
            return -1;
        v = v * 10 + (b[k] - '0');
    }
    return v;
}

bool isAscii(QByteArrayView b)
{
    for (char c : b)
        if (uchar(c) >= 0x80)
            return false;
    return true;
}

QString rightTrimmed(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        --n;
    return s.left(n);
}

bool isViewModeLine(QByteArrayView b)
{
    // " 0 ", " 1 ", "-3 ": a space or minus sign, digits, a space.
    if (b.size() < 3 || (b[0] != ' ' && b[0] != '-') || b[b.size() - 1] != ' ')
        return false;
    for (qsizetype k = 1; k + 1 < b.size(); ++k)
        if (!isDigit(b[k]))
            return false;
    return true;
}

// Whether text is what the writer puts in a line's address field: a dotted address as the
// point table holds it, an IPv6 address, a marker text (any letter case), or a host name.
// A line torn inside its address leaves text that is none of these ("192.168.1.", "Unknown",
// "DHCPにより"), except where the tear happens to leave a shorter address of its own.
bool isLoggedAddress(const QString &text)
{
    for (const QString *marker : {&kMarkerUnknownHost, &kMarkerNotMonitoring, &kMarkerDhcp}) {
        if (text.compare(*marker, Qt::CaseInsensitive) == 0)
            return true;
        if (marker->startsWith(text, Qt::CaseInsensitive))
            return false;
    }
    if (readDottedAddress(text))
        return true;
    if (text.contains(u':')) {
        const QString bare = text.section(u'%', 0, 0); // a zone index after '%' aside
        if (bare.size() > 45)
            return false;
        for (const QChar c : bare)
            if (c.unicode() >= 0x80)
                return false;
        in6_addr address;
        return inet_pton(AF_INET6, bare.toLatin1().constData(), &address) == 1;
    }
    // A host name: labels of letters, digits, '-' and '_', none empty; digits alone in
    // every label would be a dotted address, whole or torn.
    bool letters = false;
    for (const QStringView label : QStringView(text).split(u'.')) {
        if (label.isEmpty())
            return false;
        for (const QChar c : label) {
            if (c == u'-' || c == u'_' || c.isLetter())
                letters = true;
            else if (!c.isDigit())
                return false;
        }
    }
    return letters;
}

} // namespace

DailyLogReader::DailyLogReader(DayHistory &into, qint32 until) : m_into(into), m_until(until) {}

void DailyLogReader::setEachPass(std::function<void(const LoggedPass &)> eachPass)
{
    m_eachPass = std::move(eachPass);
}

void DailyLogReader::feed(QByteArrayView bytes)
{
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', start);
        const QByteArrayView piece = bytes.sliced(start, (nl < 0 ? bytes.size() : nl) - start);
        // A line longer than any the writer writes is held no further than the bound: the
        // rest of it is passed over up to its line end, and the line counts as damaged.
        if (!m_overlong && m_partial.size() + piece.size() > kLogLineLimit) {
            m_overlong = true;
            m_partial.clear();
        }
        if (nl < 0) {
            if (!m_overlong)
                m_partial += piece;
            return;
        }
        if (m_overlong) {
            m_overlong = false;
            m_into.addSkipped(1);
        } else if (m_partial.isEmpty()) {
            line(piece, true);
        } else {
            m_partial += piece;
            line(m_partial, true);
            m_partial.clear();
        }
        start = nl + 1;
    }
}

void DailyLogReader::finish()
{
    if (m_overlong)
        m_into.addSkipped(1);
    else if (!m_partial.isEmpty())
        line(m_partial, false);
    m_partial.clear();
    m_overlong = false;
}

// The date-time at the start of a point line: seconds from the day's midnight (a line of
// the next day counts on from 86,400) and the columns it takes, or -1. The date part is the
// same line after line: it is read again only when its bytes change.
qint32 DailyLogReader::readDateTime(QByteArrayView b, qsizetype &width)
{
    if (b.size() < 10)
        return -1;
    if (!m_dateKnown || std::memcmp(b.data(), m_datePart, sizeof m_datePart) != 0) {
        std::memcpy(m_datePart, b.data(), sizeof m_datePart);
        m_dateKnown = true;
        m_dateOffset = -1;
        const int y = digits(b, 0, 4), mo = digits(b, 5, 2), d = digits(b, 8, 2);
        if (b[4] == '/' && b[7] == '/' && y >= 0 && mo >= 0 && d >= 0) {
            const QDate date(y, mo, d);
            const QDate day = m_into.day();
            if (date == day)
                m_dateOffset = 0;
            else if (date == day.addDays(1)) // the day's last block, its lines after midnight
                m_dateOffset = kSecondsPerDay;
        }
    }
    const qint32 offset = m_dateOffset;
    if (offset < 0)
        return -1;
    width = 10;
    if (b.size() < 12 || b[10] != ' ' || !isDigit(b[11]))
        return offset; // the date alone: exactly midnight
    qsizetype k = 11;
    int h = b[k++] - '0';
    if (k < b.size() && isDigit(b[k]))
        h = h * 10 + (b[k++] - '0');
    if (k + 6 > b.size() || b[k] != ':' || b[k + 3] != ':')
        return -1;
    const int mi = digits(b, k + 1, 2), s = digits(b, k + 4, 2);
    if (h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
        return -1;
    width = k + 6;
    return offset + h * 3600 + mi * 60 + s;
}

void DailyLogReader::line(QByteArrayView b, bool complete)
{
    if (m_ended)
        return;
    if (complete && b.endsWith('\r'))
        b.chop(1);
    if (b.size() == kLogSeparatorDashes && b.count('-') == kLogSeparatorDashes) {
        ++m_blocks;
        m_expectHeader = complete;
        if (!complete)
            m_into.addSkipped(1);
        return;
    }
    if (m_expectHeader) {
        m_expectHeader = false;
        if (complete && isViewModeLine(b))
            return;
        // A block whose view-mode line is lost: its point lines are still good.
    }
    qsizetype width = 0;
    const qint32 seconds = readDateTime(b, width);
    if (seconds >= m_until) {
        m_ended = true; // this run's first line: what follows is this run's too
        return;
    }
    const qsizetype nameStart = nextZone(int(width));
    bool ok = complete && seconds >= 0 && b.size() > nameStart;
    for (qsizetype k = width; ok && k < nameStart; ++k)
        ok = b[k] == ' ';
    if (!ok) {
        m_into.addSkipped(1);
        return;
    }
    Tail &tail = readTail(b.sliced(nameStart));
    if (!tail.ok) {
        m_into.addSkipped(1);
        return;
    }
    if (tail.row < 0)
        tail.row = m_into.rowIndex(tail.name);
    m_into.addPassAt(tail.row, tail.address, tail.state, seconds);
    if (m_eachPass)
        m_eachPass({b.first(width), int(tail.row), tail.name, tail.address, tail.state, seconds});
}

DailyLogReader::Tail &DailyLogReader::readTail(QByteArrayView bytes)
{
    const auto same = [bytes](const QByteArray &b) {
        return b.size() == bytes.size() && std::memcmp(b.constData(), bytes.data(), b.size()) == 0;
    };
    for (int n = 0; n < m_recentCount; ++n) {
        const int k = (m_recentNext + n) % m_recentCount;
        if (same(m_recent[k].bytes)) {
            m_recentNext = (k + 1) % m_recentCount;
            return m_recent[k].tail;
        }
    }
    RecentTail &slot = m_recent[m_recentWrite];
    m_recentWrite = (m_recentWrite + 1) % kRecentTails;
    m_recentCount = std::max(m_recentCount, m_recentWrite == 0 ? kRecentTails : m_recentWrite);
    m_recentNext = m_recentWrite % m_recentCount;
    slot.bytes = QByteArray(bytes.data(), bytes.size());
    // The key borrows the line's bytes for the look-up; a stored key owns its copy.
    const QByteArray key = QByteArray::fromRawData(bytes.data(), bytes.size());
    const auto hit = m_tails.constFind(key);
    if (hit != m_tails.constEnd()) {
        slot.tail = *hit;
        return slot.tail;
    }
    Tail tail;
    if (isAscii(bytes)) {
        readTailText(QString::fromLatin1(bytes), tail);
    } else {
        // UTF-8 first: Japanese text in UTF-8 often decodes as CP932 too (as mojibake that
        // may even line up), while CP932 text is almost never valid UTF-8.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(bytes);
        if (utf8.hasError() || !readTailText(text, tail)) {
            QStringDecoder cp932("Shift_JIS", QStringDecoder::Flag::Stateless);
            const QString other = cp932.decode(bytes);
            if (cp932.hasError() || !readTailText(other, tail))
                tail = Tail{};
        }
    }
    if (m_tails.size() >= kTailCacheLimit)
        m_tails.clear();
    if (tail.ok)
        tail.row = m_into.rowIndex(tail.name);
    m_tails.insert(slot.bytes, tail);
    slot.tail = tail;
    return slot.tail;
}

bool DailyLogReader::readTailText(const QString &text, Tail &out) const
{
    out = Tail{};
    // Column at the start of each UTF-16 position (columns counted from the name's start,
    // which is itself a zone start); the second half of a surrogate pair shares its column.
    QList<int> column(text.size() + 1, 0);
    int c = 0;
    for (qsizetype k = 0; k < text.size();) {
        const qsizetype len = (text[k].isHighSurrogate() && k + 1 < text.size()) ? 2 : 1;
        column[k] = c;
        if (len == 2)
            column[k + 1] = c;
        c += logColumns(text.mid(k, len));
        k += len;
    }
    column[text.size()] = c;

    QString body = text;
    bool failed = false;
    const QString &fail = logFailureText();
    if (text.endsWith(fail)) {
        const qsizetype p = text.size() - fail.size();
        body = rightTrimmed(text.left(p));
        if (p == 0 || text[p - 1] != u' ' || body.isEmpty() ||
            nextZone(column[body.size()]) != column[p])
            return false;
        failed = true;
    } else if (text.endsWith(u' ')) {
        return false; // the writer never ends a line with a blank: a torn line
    }
    // The address starts at the last zone start after a blank where the name's padding fits.
    for (qsizetype k = body.size() - 1; k > 0; --k) {
        if (body[k] == u' ' || body[k - 1] != u' ' || body[k].isLowSurrogate() ||
            column[k] % kLogZoneColumns != 0)
            continue;
        const QString name = rightTrimmed(body.left(k));
        if (name.isEmpty() || nextZone(column[name.size()]) != column[k])
            continue;
        const QString address = body.mid(k);
        // A line torn inside the failure text leaves a piece of it where the address was; one
        // torn inside the address leaves a piece of that.
        if ((!failed && fail.startsWith(address)) || !isLoggedAddress(address))
            return false;
        const bool unknown =
            address.compare(QLatin1String("Unknown Host"), Qt::CaseInsensitive) == 0;
        if (unknown && !failed)
            return false; // the writer always marks a name that did not resolve as failed
        out.ok = true;
        out.name = name;
        out.address = address;
        out.state = !failed   ? PassState::Answered
                    : unknown ? PassState::UnknownHost
                              : PassState::NotAnswered;
        return true;
    }
    return false;
}

LogFileRead readDailyLogFile(const QString &path, QDate day, qint32 until,
                             const std::atomic<bool> *cancel, qint64 limit,
                             const std::function<void(const LoggedPass &)> &eachPass)
{
    LogFileRead result;
    result.history = DayHistory(day);
    // Non-blocking, so that a FIFO put in the file's place is refused rather than waited on.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        result.status = result.error == ENOENT ? LogFileRead::Missing : LogFileRead::Failed;
        return result;
    }
    struct stat st {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.error = errno;
        result.status = S_ISREG(st.st_mode) ? LogFileRead::Failed : LogFileRead::NotRegular;
        ::close(fd);
        return result;
    }
    result.file = {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
                   qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    DailyLogReader reader(result.history, until);
    reader.setEachPass(eachPass);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        if (cancel && cancel->load()) {
            result.status = LogFileRead::Cancelled;
            break;
        }
        const qint64 want = std::min<qint64>(buffer.size(), limit - total);
        if (want <= 0) {
            // Something is left beyond the limit: the file is not read to its end.
            char one;
            if (::read(fd, &one, 1) > 0)
                result.status = LogFileRead::TooLarge;
            break;
        }
        const ssize_t n = ::read(fd, buffer.data(), size_t(want));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.error = errno;
            result.status = LogFileRead::Failed;
            break;
        }
        if (n == 0)
            break;
        reader.feed(QByteArrayView(buffer.constData(), n));
        total += n;
    }
    ::close(fd);
    if (result.status == LogFileRead::Read)
        reader.finish();
    return result;
}

} // namespace quorvel
