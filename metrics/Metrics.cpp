#include "metrics/Metrics.h"

#include "core/PublicModule.h"
#include "core/Version.h"

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <array>

namespace quorvel
{

namespace
{

using Labels = std::map<std::string, std::string>;

std::string utf8(const QString &s)
{
    return s.toStdString();
}

Labels pointLabels(int point)
{
    return {{"point", std::to_string(point)}, {"role", utf8(metricsRole(point))}};
}

} // namespace

struct Metrics::Families {
    explicit Families(prometheus::Registry &r)
        : up(prometheus::BuildGauge()
                 .Name("quorvel_point_up")
                 .Help("1 when the point answered its echo request in the last pass, 0 when not")
                 .Register(r)),
          rtt(prometheus::BuildGauge()
                  .Name("quorvel_point_rtt_seconds")
                  .Help("Round trip of the point's answered echo in the last pass")
                  .Register(r)),
          probes(prometheus::BuildCounter()
                     .Name("quorvel_point_probes_total")
                     .Help("Passes over the point in use, by result: answered, not_answered, "
                           "not_resolved")
                     .Register(r)),
          info(prometheus::BuildGauge()
                   .Name("quorvel_point_info")
                   .Help("The name and address each point in use is probed by")
                   .Register(r)),
          duration(prometheus::BuildHistogram()
                       .Name("quorvel_pass_duration_seconds")
                       .Help("Time a monitoring pass took, from its start to its log block")
                       .Register(r)),
          level(prometheus::BuildGauge()
                    .Name("quorvel_status_level")
                    .Help("Summary of the last pass: 0 normal, 1 names not resolved, 2 warning")
                    .Register(r)
                    .Add({})),
          last(prometheus::BuildGauge()
                   .Name("quorvel_last_pass_timestamp_seconds")
                   .Help("When the last pass ended, in seconds since the Unix epoch")
                   .Register(r)
                   .Add({})),
          passes(prometheus::BuildCounter()
                     .Name("quorvel_passes_total")
                     .Help("Monitoring passes run")
                     .Register(r)
                     .Add({})),
          logFailures(prometheus::BuildCounter()
                          .Name("quorvel_log_write_failures_total")
                          .Help("Passes whose block could not be written to the day's log")
                          .Register(r)
                          .Add({})),
          durationHistogram(duration.Add(
              {}, prometheus::Histogram::BucketBoundaries{0.05, 0.1, 0.2, 0.25, 0.3, 0.5, 1, 2, 5}))
    {
        prometheus::BuildGauge()
            .Name("quorvel_build_info")
            .Help("The program's version; always 1")
            .Register(r)
            .Add({{"version", versionText}})
            .Set(1);
    }

    prometheus::Family<prometheus::Gauge> &up, &rtt;
    prometheus::Family<prometheus::Counter> &probes;
    prometheus::Family<prometheus::Gauge> &info;
    prometheus::Family<prometheus::Histogram> &duration;
    prometheus::Gauge &level, &last;
    prometheus::Counter &passes, &logFailures;
    prometheus::Histogram &durationHistogram;

    // Per point: the series it has now, so that they can go when the point changes.
    struct Point {
        prometheus::Gauge *up = nullptr, *rtt = nullptr, *info = nullptr;
        std::string name, address;
    };
    std::array<Point, kPointCount> points;
    std::mutex mutex; // record() may be called from more than one thread
};

Metrics::Metrics()
    : m_registry(std::make_shared<prometheus::Registry>()),
      m_f(std::make_unique<Families>(*m_registry))
{
}

Metrics::~Metrics() = default;

std::shared_ptr<prometheus::Registry> Metrics::registry() const
{
    return m_registry;
}

void Metrics::record(const PassSample &pass)
{
    std::lock_guard<std::mutex> lock(m_f->mutex);
    Families &f = *m_f;
    for (const PointSample &p : pass.points) {
        if (p.point < 0 || p.point >= kPointCount)
            continue;
        Families::Point &s = f.points[p.point];
        const Labels labels = pointLabels(p.point);
        auto drop = [](auto &family, prometheus::Gauge *&g) {
            if (g)
                family.Remove(g);
            g = nullptr;
        };
        if (p.outcome == Outcome::NotInUse) {
            drop(f.up, s.up);
            drop(f.rtt, s.rtt);
            drop(f.info, s.info);
            continue;
        }
        if (!s.up) {
            s.up = &f.up.Add(labels);
            // Every result from 0, so that rates and increases see the first one.
            for (const char *result : {"answered", "not_answered", "not_resolved"}) {
                Labels l = labels;
                l.emplace("result", result);
                f.probes.Add(l);
            }
        }
        const bool answered = p.outcome == Outcome::Answered;
        s.up->Set(answered ? 1 : 0);
        Labels l = labels;
        l.emplace("result", answered                             ? "answered"
                            : p.outcome == Outcome::NotResolved ? "not_resolved"
                                                                 : "not_answered");
        f.probes.Add(l).Increment();
        if (answered && p.rttSeconds >= 0) {
            if (!s.rtt)
                s.rtt = &f.rtt.Add(labels);
            s.rtt->Set(p.rttSeconds);
        } else {
            drop(f.rtt, s.rtt);
        }
        const std::string name = utf8(p.name), address = utf8(p.address);
        if (!s.info || s.name != name || s.address != address) {
            drop(f.info, s.info);
            Labels il = labels;
            il.emplace("name", name);
            il.emplace("address", address);
            s.info = &f.info.Add(il);
            s.info->Set(1);
            s.name = name;
            s.address = address;
        }
    }
    f.level.Set(pass.level);
    if (pass.end.isValid())
        f.last.Set(double(pass.end.toMSecsSinceEpoch()) / 1000.0);
    if (pass.durationSeconds >= 0)
        f.durationHistogram.Observe(pass.durationSeconds);
    if (pass.logWriteFailed)
        f.logFailures.Increment();
    f.passes.Increment();
}

std::string Metrics::text() const
{
    return prometheus::TextSerializer().Serialize(m_registry->Collect());
}

} // namespace quorvel
