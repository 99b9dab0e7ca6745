/*
 * Turns outcomes, pass levels, addresses and times into the words and colours users see. The
 * functions keep no state and depend only on their arguments. A pass is first reduced to one level
 * by summaryLevel(), from which levelWord() and levelRgb() then take text and colour.
 */
#include "core/Vocabulary.h"

#include "core/PassReport.h"
#include "core/PublicModule.h"

namespace quorvel
{

namespace
{

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kBlue = 0x0075FF;
constexpr uint32_t kLightBlue = 0x00CCFF;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kWhite = 0xFFFFFF;

} // namespace

QString outcomeWord(Outcome outcome)
{
    switch (outcome) {
    case Outcome::NotInUse:
        break;
    case Outcome::NotResolved:
        return QStringLiteral("未接続");
    case Outcome::Answered:
        return QStringLiteral("接続確認");
    case Outcome::NotAnswered:
        return QStringLiteral("警告！");
    case Outcome::NotProbed:
        return QStringLiteral("未確認");
    }
    // NotInUse breaks out to this line, and the switch has no default, so a compiler can warn when
    // a new outcome lacks a case.
    return QStringLiteral("未使用");
}

PassLevel summaryLevel(const QList<PointReport> &points)
{
    // An empty list, or one with only answered and unused points, stays Normal.
    PassLevel level = PassLevel::Normal;
    for (const PointReport &p : points) {
        if (p.outcome == Outcome::NotAnswered)
            return PassLevel::Warning;
        if (p.outcome == Outcome::NotProbed)
            level = PassLevel::NotProbed;
        // The test for Normal keeps an unresolved name from replacing NotProbed: unresolved, not
        // probed, unresolved ends as NotProbed in whatever order they come.
        if (p.outcome == Outcome::NotResolved && level == PassLevel::Normal)
            level = PassLevel::Unresolved;
    }
    return level;
}

QString levelWord(PassLevel level)
{
    switch (level) {
    case PassLevel::Normal:
        break;
    case PassLevel::Unresolved:
        return QStringLiteral("未接続端末アリ");
    case PassLevel::Warning:
        return QStringLiteral("警告！");
    case PassLevel::NotProbed:
        return QStringLiteral("監視できません");
    }
    return QStringLiteral("正常");
}

uint32_t levelRgb(PassLevel level)
{
    switch (level) {
    case PassLevel::Normal:
        break;
    case PassLevel::Unresolved:
    case PassLevel::NotProbed:
        return kWhite;
    case PassLevel::Warning:
        return kRed;
    }
    return kLightBlue;
}

ViewColor statusColor(Outcome outcome)
{
    switch (outcome) {
    case Outcome::NotInUse:
        break;
    case Outcome::NotResolved:
    case Outcome::NotProbed:
        return ViewColor::fromRgb(kBlack);
    case Outcome::Answered:
        return ViewColor::fromRgb(kBlue);
    case Outcome::NotAnswered:
        return ViewColor::fromRgb(kRed);
    }
    return ViewColor::menu();
}

ViewColor labelColor(Outcome outcome)
{
    if (outcome == Outcome::Answered)
        return ViewColor::fromRgb(kLightBlue);
    // 未確認 in white, as 監視できません above it: black on the diagram's dark blue can hardly
    // be read.
    if (outcome == Outcome::NotProbed)
        return ViewColor::fromRgb(kWhite);
    // NotInUse, NotResolved and NotAnswered get here and share the text view's colours: menu,
    // black and red.
    return statusColor(outcome);
}

QString pointText(const QString &name, const QString &address)
{
    // The address field can hold the marker instead of an address, and the marker is matched
    // without regard to case.
    const QString shown = address.compare(kMarkerUnknownHost, Qt::CaseInsensitive) == 0
                              ? QStringLiteral("名前を解決できません")
                              : address;
    return QStringLiteral("%1（%2）").arg(name, shown);
}

QString durationText(qint64 seconds)
{
    seconds = qMax<qint64>(0, seconds);
    // 3792 seconds give h = 1, m = 63 % 60 = 3 and s = 12, shown as 1時間03分12秒; the leading unit is
    // never padded.
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    // Minutes and seconds after a larger unit take two digits, as a clock shows them.
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (h > 0)
        return QStringLiteral("%1時間%2分%3秒").arg(h).arg(two(m), two(s));
    if (m > 0)
        return QStringLiteral("%1分%2秒").arg(m).arg(two(s));
    return QStringLiteral("%1秒").arg(s);
}

QString rttText(double ms)
{
    // One decimal cannot show less than a tenth: "0.0 ms" would read as no time at all.
    if (ms < 0.1)
        return QStringLiteral("0.1 ms 未満");
    // The limit is tested before rounding, so 9.96 reads 10.0 ms while 10.4 reads 10 ms.
    if (ms < 10)
        return QStringLiteral("%1 ms").arg(ms, 0, 'f', 1);
    return QStringLiteral("%1 ms").arg(qRound64(ms));
}

} // namespace quorvel
