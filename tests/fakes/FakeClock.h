#pragma once

#include "core/Clock.h"

namespace quorvel
{

// A clock that stands still unless told otherwise; step advances it at every reading.
class FakeClock : public Clock
{
public:
    QDateTime now() const override
    {
        const QDateTime t = current;
        current = current.addSecs(stepSeconds);
        return t;
    }
    mutable QDateTime current = QDateTime(QDate(2004, 4, 1), QTime(9, 5, 3));
    int stepSeconds = 0;
};

} // namespace quorvel
