#pragma once

#include "core/StateChanges.h"

#include <QString>
#include <QVector>

namespace quorvel
{

// One desktop notification: everything that changed in one pass.
struct Notification {
    QString summary;
    QString body;          // one line per changed point, in point order
    bool critical = false; // a point went down
};

Notification notificationFor(const QVector<StateChange> &changes);

// Shows notifications on the desktop. A later notification replaces the earlier one rather
// than piling up; a desktop without a notification service leaves the program as it is.
class Notifier
{
public:
    virtual ~Notifier() = default;
    virtual void notify(const Notification &notification) = 0;
};

} // namespace quorvel
