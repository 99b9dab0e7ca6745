#pragma once

#include "core/Prober.h"

#include <QHash>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace quorvel
{

// Answers from a table: an address listed in answering answers (after rttUs), every other
// one is silent.
// With held set, a batch waits until the test releases it (release()), like probes whose
// replies are still out. A batch still held when the monitor goes must be released first.
class FakeProber : public Prober
{
public:
    ~FakeProber() override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_closing = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_inside == 0; });
    }
    QVector<ProbeVerdict> probeAll(const QVector<ProbeRequest> &requests) override
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_inside;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return !held || m_permits > 0 || m_closing; });
            if (m_permits > 0)
                --m_permits;
            --m_inside;
            m_changed.notify_all();
        }
        ++batches;
        QVector<ProbeVerdict> out;
        for (const ProbeRequest &r : requests) {
            probed << r.address;
            ttls << r.ttl;
            const bool answered = answering.contains(r.address);
            out << ProbeVerdict{answered, answered ? rttUs : -1};
        }
        return out;
    }
    ProbeTrouble trouble() const override { return failure; }
    ProbeRoute route() const override { return failure ? ProbeRoute::None : via; }
    // Lets the next n waiting (or coming) batches answer.
    void release(int n = 1)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_permits += n;
        m_changed.notify_all();
    }
    // Batches waiting now.
    int waiting() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_inside;
    }

    QStringList answering;
    QStringList probed;
    QVector<int> ttls;
    qint64 rttUs = 400;
    std::atomic<int> batches{0}; // batches may run on a worker thread
    ProbeTrouble failure;
    ProbeRoute via = ProbeRoute::PingSocket;
    std::atomic<bool> held{false};

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_inside = 0;
    int m_permits = 0;
    bool m_closing = false;
};

} // namespace quorvel
