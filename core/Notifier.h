#pragma once

#include <QString>

namespace quorvel
{

// How many passes in a row without an answer make a point down (Options.ini).
inline constexpr int kDownAfterMin = 1;
inline constexpr int kDownAfterMax = 10;
inline constexpr int kDownAfterDefault = 2;

// One desktop notification: everything that changed in one pass.
struct Notification {
    QString summary;
    QString body;          // one line per changed point, in point order
    bool critical = false; // a point went down
};

// Shows notifications on the desktop. A later notification replaces the earlier one rather
// than piling up; a desktop without a notification service leaves the program as it is.
class Notifier
{
public:
    virtual ~Notifier() = default;
    virtual void notify(const Notification &notification) = 0;
};

} // namespace quorvel
