#pragma once

#include "config/Resolver.h"

#include <QHash>
#include <QThread>

namespace quorvel
{

// Names resolve from a table; unknown names fail. delayMs makes every look-up slow,
// with the names of one call looked up concurrently or one after another.
class FakeResolver : public Resolver
{
public:
    QVector<QStringList> lookupAll(const QStringList &names) override
    {
        ++calls;
        looked << names;
        QVector<QStringList> out;
        if (delayMs > 0)
            QThread::msleep(concurrent ? delayMs : delayMs * names.size());
        for (const QString &n : names)
            out << table.value(n);
        return out;
    }
    QHash<QString, QStringList> table;
    QStringList looked;
    int calls = 0;
    int delayMs = 0;
    bool concurrent = true;
};

} // namespace quorvel
