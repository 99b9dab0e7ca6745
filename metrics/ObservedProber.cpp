/*
 * Times each probe batch on its way through the wrapped prober, then lends the start time and
 * round trips to the sample of the pass that used it. complete() has figures to give once per
 * finished batch; a mutex guards what it shares with probeAll().
 */
#include "metrics/ObservedProber.h"

namespace quorvel
{

QVector<ProbeVerdict> ObservedProber::probeAll(const QVector<ProbeRequest> &requests)
{
    const SteadyClock::time_point started = SteadyClock::now();
    const QVector<ProbeVerdict> verdicts = m_inner.probeAll(requests);
    QHash<QString, qint64> rtt;
    for (qsizetype i = 0; i < requests.size() && i < verdicts.size(); ++i)
        if (verdicts[i].answered && verdicts[i].rttUs >= 0)
            rtt.insert(requests[i].address, verdicts[i].rttUs);
    // Taken only once the inner batch has returned, so complete() never waits for probe replies.
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_batches;
    m_started = started;
    m_rttUs = std::move(rtt);
    return verdicts;
}

void ObservedProber::complete(PassSample &sample)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_seen == m_batches)
        return; // no probe in this pass
    m_seen = m_batches;
    sample.durationSeconds =
        std::chrono::duration<double>(SteadyClock::now() - m_started).count();
    // A stored 1500 µs becomes 0.0015 s.
    for (PointSample &p : sample.points)
        if (p.outcome == Outcome::Answered && p.rttSeconds < 0)
            if (auto it = m_rttUs.constFind(p.address); it != m_rttUs.constEnd())
                p.rttSeconds = double(*it) / 1e6;
}

} // namespace quorvel
