#pragma once

#include "core/Notifier.h"

#include <QList>

namespace quorvel
{

// Keeps every notification it is given.
class FakeNotifier : public Notifier
{
public:
    void notify(const Notification &n) override { shown.append(n); }
    QStringList bodies() const
    {
        QStringList b;
        for (const Notification &n : shown)
            b << n.body;
        return b;
    }
    QList<Notification> shown;
};

} // namespace quorvel
