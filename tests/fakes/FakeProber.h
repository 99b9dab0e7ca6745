#pragma once

#include "core/Prober.h"

#include <QHash>
#include <QStringList>

#include <atomic>

namespace quorvel
{

// Answers from a table: an address listed in answering answers, every other one is silent.
class FakeProber : public Prober
{
public:
    QVector<bool> probeAll(const QVector<ProbeRequest> &requests) override
    {
        ++batches;
        QVector<bool> out;
        for (const ProbeRequest &r : requests) {
            probed << r.address;
            ttls << r.ttl;
            out << answering.contains(r.address);
        }
        return out;
    }
    ProbeTrouble trouble() const override { return failure; }

    QStringList answering;
    QStringList probed;
    QVector<int> ttls;
    std::atomic<int> batches{0}; // batches may run on a worker thread
    ProbeTrouble failure;
};

} // namespace quorvel
