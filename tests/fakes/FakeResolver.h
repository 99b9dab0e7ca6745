#pragma once

#include "config/Resolver.h"

#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace quorvel
{

// Names resolve from a table; unknown names fail. delayMs makes every look-up slow,
// with the names of one call looked up concurrently or one after another. With held set,
// every call waits until the test releases it (release()), like a name server that does
// not answer; with heldNames set too, only calls for one of those names wait. A call still
// waiting when the fake goes is let go, and the fake waits for it. Calls may come from any
// thread; the fake counts how many calls for each name were inside at once.
class FakeResolver : public Resolver
{
public:
    ~FakeResolver() override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_closing = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_inside == 0; });
    }
    QVector<QStringList> lookupAll(const QStringList &names) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++calls;
        m_looked << names;
        ++m_inside;
        for (const QString &n : names)
            m_mostAtOnce[n] = std::max(m_mostAtOnce.value(n), ++m_nameInside[n]);
        bool holds = held && heldNames.isEmpty();
        for (const QString &n : names)
            holds = holds || (held && heldNames.contains(n));
        if (holds) {
            ++m_blocked;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_permits > 0 || m_closing; });
            --m_blocked;
            if (m_permits > 0)
                --m_permits;
        }
        const QHash<QString, QStringList> answers = table;
        lock.unlock();
        if (delayMs > 0)
            QThread::msleep(concurrent ? delayMs : delayMs * names.size());
        QVector<QStringList> out;
        for (const QString &n : names)
            out << answers.value(n);
        lock.lock();
        for (const QString &n : names)
            --m_nameInside[n];
        --m_inside;
        ++answered;
        m_changed.notify_all();
        return out;
    }
    // Lets the next n waiting (or coming) calls answer.
    void release(int n = 1)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_permits += n;
        m_changed.notify_all();
    }
    // Calls held now that no release() has let go yet (a released call that has not yet
    // woken up no longer counts: the test may go on as if it had answered).
    int waiting() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return held ? std::max(0, m_blocked - m_permits) : 0;
    }
    QStringList looked() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_looked;
    }
    // The most calls for this name that were inside at one time.
    int mostAtOnce(const QString &name) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_mostAtOnce.value(name);
    }

    // Set before any call.
    QHash<QString, QStringList> table;
    int delayMs = 0;
    bool concurrent = true;
    bool held = false;
    QSet<QString> heldNames;
    std::atomic<int> calls{0};
    std::atomic<int> answered{0}; // calls that have returned

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_looked;
    QHash<QString, int> m_nameInside, m_mostAtOnce;
    int m_inside = 0;
    int m_blocked = 0;
    int m_permits = 0;
    bool m_closing = false;
};

} // namespace quorvel
