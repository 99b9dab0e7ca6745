#pragma once

#include <QDateTime>

namespace quorvel
{

// Source of the date and time written into the daily log; tests set their own.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace quorvel
