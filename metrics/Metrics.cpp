/*
 * Turns the report of each monitoring pass into Prometheus series and serves them together with
 * figures of the process. record() holds the mutex while it sets the pass-wide series and hands
 * each point to recordPoint(), which adds and removes that point's series as its state changes;
 * configRead() shares the lock. Scrapes do not take it: they go through Exposition and rely on the
 * library's own locking. Gauges whose value is not known are mostly removed rather than set to 0,
 * so pointers to the current series are kept beside the families.
 */
#include "metrics/Metrics.h"

#include "core/Notifier.h"
#include "core/PublicModule.h"
#include "core/Version.h"
#include "metrics/ProcessFigures.h"

#include <prometheus/collectable.h>
#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <algorithm>
#include <array>

namespace quorvel
{

QString metricsRole(int point)
{
    static const char *const roles[] = {"internet", "loopback", "terminal1",
                                        "terminal2", "router",   "printer"};
    // The position in the table is the point number, so the order must match the numbering of the
    // points. A number outside it still gets a usable label: 6 gives "point6".
    if (point < 0 || point >= int(std::size(roles)))
        return QStringLiteral("point%1").arg(point);
    return QLatin1String(roles[point]);
}

namespace
{

using Labels = std::map<std::string, std::string>;

std::string utf8(const QString &s)
{
    return s.toStdString();
}

// The per-point families all carry these two labels, so queries can join them, for instance a
// value with the name in quorvel_point_info.
Labels pointLabels(int point)
{
    return {{"point", std::to_string(point)}, {"role", utf8(metricsRole(point))}};
}

const char *routeLabel(ProbeRoute route)
{
    switch (route) {
    case ProbeRoute::PingSocket:
        return "ping_socket";
    case ProbeRoute::Helper:
        return "helper";
    case ProbeRoute::None:
        break;
    }
    // Null means that there is no route to show, and showRoute() then adds no series.
    return nullptr;
}

prometheus::MetricFamily oneValue(const char *name, const char *help, prometheus::MetricType type,
                                  double value)
{
    prometheus::MetricFamily f;
    f.name = name;
    f.help = help;
    f.type = type;
    prometheus::ClientMetric m;
    // A ClientMetric has a separate slot for each type and the serializer reads the one that
    // f.type names; a value put in the other slot would be exported as 0.
    if (type == prometheus::MetricType::Counter)
        m.counter.value = value;
    else
        m.gauge.value = value;
    f.metric.push_back(std::move(m));
    return f;
}

// The figures every Prometheus client library exports for its process, by the same names.
void appendProcessFamilies(std::vector<prometheus::MetricFamily> &out)
{
    const ProcessFigures p = processFigures();
    using prometheus::MetricType;
    // Each figure is exported only when it is not negative, so a negative one leaves a gap in the
    // scrape instead of a false value.
    if (p.cpuSeconds >= 0)
        out.push_back(oneValue("process_cpu_seconds_total",
                               "Total user and system CPU time spent in seconds.",
                               MetricType::Counter, p.cpuSeconds));
    if (p.startTimeSeconds >= 0)
        out.push_back(oneValue("process_start_time_seconds",
                               "Start time of the process since unix epoch in seconds.",
                               MetricType::Gauge, p.startTimeSeconds));
    if (p.residentBytes >= 0)
        out.push_back(oneValue("process_resident_memory_bytes", "Resident memory size in bytes.",
                               MetricType::Gauge, p.residentBytes));
    if (p.virtualBytes >= 0)
        out.push_back(oneValue("process_virtual_memory_bytes", "Virtual memory size in bytes.",
                               MetricType::Gauge, p.virtualBytes));
    if (p.openFds >= 0)
        out.push_back(oneValue("process_open_fds", "Number of open file descriptors.",
                               MetricType::Gauge, p.openFds));
    if (p.maxFds >= 0)
        out.push_back(oneValue("process_max_fds", "Maximum number of open file descriptors.",
                               MetricType::Gauge, p.maxFds));
}

} // namespace

// The registry's families followed by the process's, collected at each scrape.
class Metrics::Exposition : public prometheus::Collectable
{
public:
    explicit Exposition(std::shared_ptr<prometheus::Registry> registry)
        : m_registry(std::move(registry))
    {
    }
    // The process figures are read anew on each call, so they are as old as the scrape and not as
    // the last pass.
    std::vector<prometheus::MetricFamily> Collect() const override
    {
        std::vector<prometheus::MetricFamily> out = m_registry->Collect();
        appendProcessFamilies(out);
        return out;
    }

private:
    // Shared, so that the registry outlives Metrics for as long as someone still holds the
    // exposition.
    std::shared_ptr<prometheus::Registry> m_registry;
};

// Holds the registered families and the state needed to change their series. Families given
// .Add({}) in the constructor export a series from the start, at 0; the rest have none until a
// value is known. The references point into the registry, which therefore has to outlive this
// object.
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
          failed(prometheus::BuildGauge()
                     .Name("quorvel_point_failed_passes")
                     .Help("Passes in a row in which the point did not answer (its name not "
                           "resolved included); 0 after an answer")
                     .Register(r)),
          lookup(prometheus::BuildGauge()
                     .Name("quorvel_point_lookup_seconds")
                     .Help("Time the last look-up of the point's DHCP name took")
                     .Register(r)),
          probes(prometheus::BuildCounter()
                     .Name("quorvel_point_probes_total")
                     .Help("Passes over the point in use, by result: answered, not_answered, "
                           "not_resolved")
                     .Register(r)),
          outages(prometheus::BuildCounter()
                      .Name("quorvel_point_outages_total")
                      .Help("Times the point went down: its failed passes reached "
                            "quorvel_down_after_passes")
                      .Register(r)),
          info(prometheus::BuildGauge()
                   .Name("quorvel_point_info")
                   .Help("The name and address each point in use is probed by")
                   .Register(r)),
          route(prometheus::BuildGauge()
                    .Name("quorvel_probe_route")
                    .Help("Always 1: the route the last pass's echo requests went by, "
                          "ping_socket or helper")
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
          permitted(prometheus::BuildGauge()
                        .Name("quorvel_probe_permitted")
                        .Help("1 when the system lets the service send echo requests, 0 when "
                              "neither ping sockets nor the helper may (no point is probed then)")
                        .Register(r)),
          downAfter(prometheus::BuildGauge()
                        .Name("quorvel_down_after_passes")
                        .Help("Passes in a row without an answer after which a point is down "
                              "(DownAfter of Options.ini)")
                        .Register(r)),
          interval(prometheus::BuildGauge()
                       .Name("quorvel_interval_seconds")
                       .Help("The monitoring interval in force")
                       .Register(r)),
          reloadOk(prometheus::BuildGauge()
                       .Name("quorvel_config_last_reload_successful")
                       .Help("1 when the last reading of the configuration files succeeded, 0 "
                             "when the settings in force stayed")
                       .Register(r)),
          reloadTime(prometheus::BuildGauge()
                         .Name("quorvel_config_last_reload_success_timestamp_seconds")
                         .Help("When the configuration files were last read successfully, in "
                               "seconds since the Unix epoch")
                         .Register(r)),
          durationHistogram(duration.Add(
              {}, prometheus::Histogram::BucketBoundaries{0.05, 0.1, 0.2, 0.25, 0.3, 0.5, 1, 2, 5}))
    {
        // No reference is kept, since this value is set once and does not change while the program
        // runs.
        prometheus::BuildGauge()
            .Name("quorvel_build_info")
            .Help("The program's version; always 1")
            .Register(r)
            .Add({{"version", versionText}})
            .Set(1);
    }

    prometheus::Family<prometheus::Gauge> &up, &rtt, &failed, &lookup;
    prometheus::Family<prometheus::Counter> &probes, &outages;
    prometheus::Family<prometheus::Gauge> &info, &route;
    prometheus::Family<prometheus::Histogram> &duration;
    // These are the series themselves, not families, because they have no labels and exist from
    // the start.
    prometheus::Gauge &level, &last;
    prometheus::Counter &passes, &logFailures;
    prometheus::Family<prometheus::Gauge> &permitted, &downAfter, &interval, &reloadOk, &reloadTime;
    // Has to be declared after duration: members are initialised in the order of declaration, and
    // this one is added through that reference.
    prometheus::Histogram &durationHistogram;

    // Per point: the series it has now, so that they can go when the point changes, and its
    // passes without an answer.
    struct Point {
        // The families own these gauges. Null means that the series is not exported now.
        prometheus::Gauge *up = nullptr, *rtt = nullptr, *info = nullptr, *failed = nullptr,
                          *lookup = nullptr;
        // The label values s.info was made with, kept to notice when they change.
        std::string name, address;
        int misses = 0;
        // Set once an outage has been counted, so that further misses in the same outage do not
        // count again.
        bool down = false;
    };
    // Indexed by point number; record() checks the range before recordPoint() uses it.
    std::array<Point, kPointCount> points;
    // Series of no labels that appear once their value is known.
    prometheus::Gauge *permittedNow = nullptr, *downAfterNow = nullptr, *intervalNow = nullptr,
                      *reloadOkNow = nullptr, *reloadTimeNow = nullptr, *routeNow = nullptr;
    ProbeRoute routeShown = ProbeRoute::None;
    // Holds until record() is given a setting above 0.
    int downAfterPasses = kDownAfterDefault;
    std::mutex mutex; // record() may be called from more than one thread

    // Remove destroys the metric, so the pointer is taken by reference and cleared in the same
    // step; otherwise the next shown() would return a dangling gauge. A null pointer is fine, so
    // callers need not ask whether the series exists.
    template <typename Family, typename Metric> static void drop(Family &family, Metric *&m)
    {
        if (m)
            family.Remove(m);
        m = nullptr;
    }
    // Adds the series on first use and returns the same one afterwards. The labels count only when
    // it is added: for a series whose labels change, the old one has to be dropped first, as the
    // route and info series do.
    static prometheus::Gauge &shown(prometheus::Family<prometheus::Gauge> &family,
                                    prometheus::Gauge *&g, const Labels &labels = {})
    {
        if (!g)
            g = &family.Add(labels);
        return *g;
    }
    // A point's value series go; quorvel_point_info stays unless the point is out of use.
    void dropValues(Point &s)
    {
        // The counters are left alone, since removing them would start their totals again from 0.
        drop(up, s.up);
        drop(rtt, s.rtt);
        drop(failed, s.failed);
    }
    void recordPoint(const PointReport &p, const PassReport &pass);
    void showRoute(ProbeRoute r);
};

void Metrics::Families::showRoute(ProbeRoute r)
{
    // Nothing to do when this route is already shown, or when there is none and none was shown.
    if (r == routeShown && (routeNow || r == ProbeRoute::None))
        return;
    // The route is a label, so a new route is a new series; if the old one stayed, both would read
    // 1.
    drop(route, routeNow);
    routeShown = r;
    if (const char *label = routeLabel(r))
        shown(route, routeNow, {{"route", label}}).Set(1);
}

void Metrics::Families::recordPoint(const PointReport &p, const PassReport &pass)
{
    Point &s = points[p.point];
    const Labels labels = pointLabels(p.point);
    // Gauges and the running state go together, so that a point taken into use again starts with
    // no misses. Its counters keep their totals.
    if (p.outcome == Outcome::NotInUse) {
        dropValues(s);
        drop(info, s.info);
        drop(lookup, s.lookup);
        s.misses = 0;
        s.down = false;
        return;
    }
    // Placed before the tests of the pass, so the look-up time is exported even when no echo could
    // be sent. Converted to double before dividing: 250 ms gives 0.25, where whole numbers would
    // give 0.
    if (p.lookupMs >= 0)
        shown(lookup, s.lookup, labels).Set(double(p.lookupMs) / 1000);
    else
        drop(lookup, s.lookup);

    const std::string name = utf8(p.name), address = utf8(p.address);
    // Name and address are labels, so a change needs a new series. The old one goes first, or the
    // point would have two info series and a join on it would match twice.
    if (!s.info || s.name != name || s.address != address) {
        drop(info, s.info);
        Labels il = labels;
        il.emplace("name", name);
        il.emplace("address", address);
        s.info = &info.Add(il);
        s.info->Set(1);
        s.name = name;
        s.address = address;
    }

    // Nothing could be sent: the point neither answered nor failed to. While probing is not
    // permitted at all it has no value series, so that no alert of a point can fire on a
    // trouble that is the machine's.
    if (!pass.probePermitted()) {
        dropValues(s);
        return;
    }
    // Probing was permitted but this pass did none: the values and the miss count of the pass
    // before stay as they are.
    if (!pass.probed())
        return;

    // No up series means the first probed pass, or the first since the values were dropped.
    // Running this again is harmless: Add returns the existing counter for labels it already knows
    // and keeps its count.
    if (!s.up) {
        // Every result from 0, so that rates and increases see the first one.
        for (const char *result : {"answered", "not_answered", "not_resolved"}) {
            Labels l = labels;
            l.emplace("result", result);
            probes.Add(l);
        }
        outages.Add(labels);
    }
    const bool answered = p.outcome == Outcome::Answered;
    shown(up, s.up, labels).Set(answered ? 1 : 0);
    Labels l = labels;
    // An outcome other than the two named here counts as not_answered.
    l.emplace("result", answered                             ? "answered"
                        : p.outcome == Outcome::NotResolved ? "not_resolved"
                                                             : "not_answered");
    probes.Add(l).Increment();
    // Without an answer the series goes, so that an old round trip is not shown beside an up of 0.
    if (answered && p.rttMs >= 0)
        shown(rtt, s.rtt, labels).Set(p.rttMs / 1000);
    else
        drop(rtt, s.rtt);

    if (answered) {
        s.misses = 0;
        s.down = false;
    } else {
        // With downAfterPasses at 3, misses 1 and 2 only count up, the third marks the point down
        // and adds one outage, and the fourth finds down already set. An answer clears both, so
        // the next outage counts anew.
        ++s.misses;
        // A smaller DownAfter set while misses were counting takes effect at this pass.
        if (!s.down && s.misses >= downAfterPasses) {
            s.down = true;
            outages.Add(labels).Increment();
        }
    }
    // Reached after answers as well, which is how the series returns to 0.
    shown(failed, s.failed, labels).Set(s.misses);
}

// Families binds references into the registry and Exposition shares it, so m_registry has to be
// initialised before the other two.
Metrics::Metrics()
    : m_registry(std::make_shared<prometheus::Registry>()),
      m_f(std::make_unique<Families>(*m_registry)),
      m_exposition(std::make_shared<Exposition>(m_registry))
{
}

// Defined here, where Families is complete, as the unique_ptr needs that to delete it.
Metrics::~Metrics() = default;

std::shared_ptr<prometheus::Collectable> Metrics::registry() const
{
    // Hands out the exposition rather than the bare registry, so that a scrape also gets the
    // process figures.
    return m_exposition;
}

void Metrics::record(const PassReport &pass, const MetricsSettings &settings)
{
    std::lock_guard<std::mutex> lock(m_f->mutex);
    Families &f = *m_f;
    // Handled before the points, as recordPoint() compares misses with this number. Zero or less
    // keeps the earlier value. The gauge shows the number after clamping, the one really used.
    if (settings.downAfter > 0) {
        f.downAfterPasses = std::clamp(settings.downAfter, kDownAfterMin, kDownAfterMax);
        Families::shown(f.downAfter, f.downAfterNow).Set(f.downAfterPasses);
    }
    if (settings.intervalSeconds > 0)
        Families::shown(f.interval, f.intervalNow).Set(settings.intervalSeconds);
    Families::shown(f.permitted, f.permittedNow).Set(pass.probePermitted() ? 1 : 0);
    // A pass that probed nothing used no route, so the series is removed.
    f.showRoute(pass.probed() ? pass.route : ProbeRoute::None);

    for (const PointReport &p : pass.points)
        if (p.point >= 0 && p.point < kPointCount)
            f.recordPoint(p, pass);

    // The enum's numbers are exported as they are, and the help text gives their meaning, so
    // renumbering the levels would change what readers see.
    f.level.Set(int(pass.level));
    // An invalid time leaves the timestamp of the pass before, or 0 when there was none.
    if (pass.time.isValid())
        f.last.Set(double(pass.time.toMSecsSinceEpoch()) / 1000.0);
    // Negative durations are not observed. Upper bounds are inclusive, so 250 ms is 0.25 and falls
    // in the bucket of that bound.
    if (const qint64 ms = pass.durationMs(); ms >= 0)
        f.durationHistogram.Observe(double(ms) / 1000);
    if (!pass.logError.isEmpty())
        f.logFailures.Increment();
    // Counts passes that probed nothing as well, so the total can exceed a point's own probes.
    f.passes.Increment();
}

void Metrics::configRead(bool ok, const QDateTime &when)
{
    std::lock_guard<std::mutex> lock(m_f->mutex);
    Families &f = *m_f;
    // A failed reading sets 0 and leaves the time of the last success alone, which shows how old
    // the settings in force are.
    Families::shown(f.reloadOk, f.reloadOkNow).Set(ok ? 1 : 0);
    if (ok && when.isValid())
        Families::shown(f.reloadTime, f.reloadTimeNow)
            .Set(double(when.toMSecsSinceEpoch()) / 1000.0);
}

std::string Metrics::text() const
{
    // Goes through the same exposition as registry() hands out, so both give the same families.
    return prometheus::TextSerializer().Serialize(m_exposition->Collect());
}

} // namespace quorvel
