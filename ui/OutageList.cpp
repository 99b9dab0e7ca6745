/*
 * Turns each point's outages for a day into display lines. Row by row, an outage gets its own line
 * or is counted into its hour's group; one sort by start then mixes the points.
 */
#include "ui/OutageList.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace quorvel
{

QList<OutageLine> outageLines(const QList<HistoryRow> &rows, int downAfter, bool today)
{
    QList<OutageLine> lines;
    for (const HistoryRow &row : rows) {
        const QList<Outage> list = row.outages();
        QHash<qint32, qsizetype> groups; // hour -> index of its line
        for (const Outage &o : list) {
            // Today's last outage of a point still failing has no end yet.
            const bool going = today && &o == &list.last() && !row.runs.isEmpty() &&
                               row.runs.last().state != PassState::Answered &&
                               row.runs.last().end == o.end;
            // Each failed pass covers the time up to the next pass.
            const qint32 passes =
                row.spacing > 0 ? qint32(std::lround(double(o.end - o.start) / row.spacing)) : 0;
            // With spacing 60 and downAfter 3, 150 seconds round to 3 passes and keep their own
            // line, while 120 give 2 and are grouped. Without a spacing passes cannot be counted,
            // so nothing is grouped.
            if (going || row.spacing <= 0 || passes >= downAfter) {
                lines.append({row.name, o.start, o.end, 0, going});
                continue;
            }
            const qint32 hour = o.start / 3600 * 3600;
            const auto it = groups.constFind(hour);
            if (it != groups.constEnd()) {
                ++lines[*it].shortOutages;
                continue;
            }
            // The index the next append gets; it stays valid because sorting waits until the loop
            // is over.
            groups.insert(hour, lines.size());
            lines.append({row.name, hour, std::min(hour + 3600, kSecondsPerDay), 1, false});
        }
    }
    // Equal starts keep the order of the rows.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const OutageLine &a, const OutageLine &b) { return a.start < b.start; });
    return lines;
}

QString shortOutagesText(int count)
{
    return QStringLiteral("短い途切れ %1回").arg(count);
}

} // namespace quorvel
