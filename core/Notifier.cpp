/*
 * Folds the state changes of one pass into a single notification, one line per change in the order
 * given.
 */
#include "core/Notifier.h"

#include <QStringList>

namespace quorvel
{

Notification notificationFor(const QVector<StateChange> &changes)
{
    Notification n;
    QStringList lines;
    for (const StateChange &c : changes) {
        lines.append(changeText(c));
        // One Down is enough: later recoveries cannot clear the flag.
        n.critical = n.critical || c.kind == StateChange::Down;
    }
    n.body = lines.join(u'\n');
    n.summary = n.critical ? QStringLiteral("接続できない監視ポイントがあります")
                           : QStringLiteral("監視ポイントに再接続しました");
    return n;
}

} // namespace quorvel
