#pragma once

#include "core/Prober.h"
#include "metrics/PassSample.h"

#include <QHash>

#include <chrono>
#include <mutex>

namespace quorvel
{

// A prober that passes every batch on and keeps what the metrics want of the last one: when
// it began (the pass report says when a pass ended, not how long it took) and the round trip
// of each answered address, for a report that has none.
class ObservedProber : public Prober
{
public:
    explicit ObservedProber(Prober &inner) : m_inner(inner) {}

    QVector<ProbeVerdict> probeAll(const QVector<ProbeRequest> &requests) override;
    ProbeTrouble trouble() const override { return m_inner.trouble(); }
    ProbeRoute route() const override { return m_inner.route(); }

    // Fills in the pass's length (from its batch's start until now) and the round trips its
    // answered points lack, when a batch ran since the last call.
    void complete(PassSample &sample);

private:
    using SteadyClock = std::chrono::steady_clock;
    Prober &m_inner;
    std::mutex m_mutex;
    quint64 m_batches = 0, m_seen = 0;
    SteadyClock::time_point m_started;
    QHash<QString, qint64> m_rttUs;
};

} // namespace quorvel
