#pragma once

#include <QCoreApplication>
#include <QEvent>

namespace quorvel
{

// Delivers the events posted to this thread so far, and those their handlers post in turn,
// without letting any time pass. With the fake clock's timers standing still and no work out
// on another thread, what has not arrived once this returns is not on its way.
inline void drainEvents()
{
    for (int round = 0; round < 16; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace quorvel
