#include "monitor/Monitor.h"

#include "config/PointTableFile.h"
#include "monitor/Pass.h"

#include <QCoreApplication>

#include <mutex>
#include <thread>
#include <utility>

namespace quorvel
{

// Where a look-up thread delivers its results. The monitor cuts it off when it goes, so a
// look-up that outlives it (a name server that never answers) delivers nothing.
struct Monitor::LookupChannel {
    std::mutex mutex;
    Monitor *receiver = nullptr;
};

namespace
{

// What makes a look-up's results stale when it changes: the names, the DHCP flags and the
// environment's DHCP choice.
QStringList lookupRows(const PublicModule &s)
{
    QStringList rows{QString::number(s.intDHCP)};
    for (int i = 0; i < kPointCount; ++i)
        rows << s.strPoint[i][0] << QString::number(s.intPoint[i][0]);
    return rows;
}

} // namespace

Monitor::Monitor(PublicModule &state, Prober &prober, Resolver &resolver, const Clock &clock,
                 BlockingWork work)
    : m_state(state), m_prober(prober), m_resolver(resolver), m_clock(clock),
      m_work(work), m_log(clock), m_channel(std::make_shared<LookupChannel>())
{
    m_channel->receiver = this;
    m_tickTimer = clock.makeTimer(true);
    m_tickTimer->timeout = [this] { tick(); };
    m_waitTimer = clock.makeTimer(false);
    m_waitTimer->timeout = [this] { waitOver(); };
    if (m_work == BlockingWork::WorkerThreads) {
        m_probeThread.setObjectName(QStringLiteral("probes"));
        m_probeWorker = new QObject;
        m_probeWorker->moveToThread(&m_probeThread);
        connect(&m_probeThread, &QThread::finished, m_probeWorker, &QObject::deleteLater);
        m_probeThread.start();
        m_saveThread.setObjectName(QStringLiteral("saves"));
        m_saveWorker = new QObject;
        m_saveWorker->moveToThread(&m_saveThread);
        connect(&m_saveThread, &QThread::finished, m_saveWorker, &QObject::deleteLater);
        m_saveThread.start();
    }
}

Monitor::~Monitor()
{
    stop();
    {
        std::lock_guard<std::mutex> lock(m_channel->mutex);
        m_channel->receiver = nullptr;
    }
    // A probe batch ends within its time-out; look-ups are abandoned, never waited for.
    m_probeThread.quit();
    m_probeThread.wait();
    // A point table write handed over is finished, never cut short.
    m_saveThread.quit();
    m_saveThread.wait();
}

void Monitor::startTicks()
{
    if (m_stopped)
        return;
    m_ticksStarted = true;
    // An interval of 0 means no ticks at all.
    if (m_state.intInterval <= 0) {
        stopTicks();
        return;
    }
    m_tickTimer->start(qint64(m_state.intInterval) * 1000);
}

void Monitor::stopTicks()
{
    m_tickTimer->stop();
}

qint64 Monitor::tickPeriod() const
{
    return m_tickTimer->isActive() ? m_tickTimer->interval() : 0;
}

void Monitor::tick()
{
    if (m_stopped)
        return;
    // A pass still waiting for its look-up when the next tick comes runs now, for both.
    if (m_passWaiting) {
        waitOver();
        return;
    }
    resolveNames();
    runPass();
}

void Monitor::resolveNames()
{
    // A look-up outstanding, or its results waiting for the pass to end: none starts.
    if (m_stopped || m_state.intDHCP != 0 || m_lookupOut || m_resultsWaiting)
        return;
    const NameLookup lookup = namesToLookUp(m_state);
    if (lookup.names.isEmpty()) {
        savePointTable();
        return;
    }
    m_nextPassWaits = true;
    startLookup(lookup);
}

void Monitor::runPass()
{
    if (m_stopped || m_passWaiting)
        return;
    if (std::exchange(m_nextPassWaits, false) && (m_lookupOut || m_resultsWaiting)) {
        // Runs when the results are in, or when the wait is over.
        m_passWaiting = true;
        const qint64 period = tickPeriod();
        m_waitTimer->start(period > 0 ? std::min(kLookupWaitMs, period) : kLookupWaitMs);
        return;
    }
    if (m_passOut) {
        m_passQueued = true;
        return;
    }
    startPass();
}

void Monitor::waitOver()
{
    m_waitTimer->stop();
    if (!std::exchange(m_passWaiting, false) || m_stopped)
        return;
    // The look-up's results, when they come, are for the passes after this one.
    runPass();
}

void Monitor::stop()
{
    m_stopped = true;
    m_tickTimer->stop();
    m_waitTimer->stop();
}

void Monitor::troublesChanged()
{
    if (m_troubles.pending())
        emit troubleRaised();
}

void Monitor::startPass()
{
    m_plan = planPass(m_state);
    m_passOut = true;
    if (m_plan.requests.isEmpty()) {
        // Nothing to send tells nothing new about the routes: the last pass's word stands.
        passProbed({{}, m_lastBatch.trouble, m_lastBatch.route});
        return;
    }
    if (m_work == BlockingWork::Inline) {
        passProbed(probeBatch(m_prober, m_plan.requests));
        return;
    }
    Prober *prober = &m_prober;
    const QVector<ProbeRequest> requests = m_plan.requests;
    QMetaObject::invokeMethod(
        m_probeWorker,
        [this, prober, requests] {
            const Batch batch = probeBatch(*prober, requests);
            // The monitor waits for this thread before it goes: it is still there.
            QMetaObject::invokeMethod(
                this, [this, batch] { passProbed(batch); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

Monitor::Batch Monitor::probeBatch(Prober &prober, const QVector<ProbeRequest> &requests)
{
    Batch b;
    b.verdicts = prober.probeAll(requests);
    b.trouble = prober.trouble();
    b.route = prober.route();
    return b;
}

void Monitor::passProbed(const Batch &batch)
{
    if (m_stopped || !m_passOut)
        return;
    m_passOut = false;
    m_lastBatch = batch;
    m_lastBatch.verdicts.clear();
    const ProbeState probe = probeStateOf(batch.trouble);
    PassReport report = finishPass(m_state, m_plan, batch.verdicts, &m_log);
    report.time = m_clock.now();
    report.steadyMs = m_clock.steadyMs();
    report.probeState = probe;
    report.route = probe == ProbeState::Probed ? batch.route : ProbeRoute::None;
    if (report.logError.isEmpty())
        m_troubles.clear(Trouble::Log);
    else
        m_troubles.raise(Trouble::Log, report.logError + QStringLiteral("監視は続けます。"));
    if (batch.trouble)
        m_troubles.raise(Trouble::Icmp,
                         probeTroubleMessage(batch.trouble, QCoreApplication::applicationFilePath()));
    emit passFinished(report);
    troublesChanged();

    if (m_stopped)
        return;
    if (m_resultsWaiting)
        applyLookupResults();
    if (m_passQueued && !m_passOut) {
        m_passQueued = false;
        startPass();
    }
}

// After a look-up: written only when the bytes differ from those last written or read, and
// on the save thread, so that a slow disk never holds the window thread.
void Monitor::savePointTable()
{
    if (m_saveGate && !m_saveGate())
        return;
    const PointTableWrite write = preparePointTableWrite(m_state);
    if (pointTableUnchanged(write))
        return;
    if (m_work == BlockingWork::Inline) {
        m_troubles.note(Trouble::SavePointTable, writePointTable(write));
        troublesChanged();
        return;
    }
    ++m_savesOut;
    QMetaObject::invokeMethod(
        m_saveWorker,
        [this, write] {
            const FileResult r = writePointTable(write);
            // The monitor waits for this thread before it goes: it is still there.
            QMetaObject::invokeMethod(
                this,
                [this, r] {
                    --m_savesOut;
                    m_troubles.note(Trouble::SavePointTable, r);
                    troublesChanged();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void Monitor::startLookup(const NameLookup &lookup)
{
    m_lookup = lookup;
    m_rowsAtLookup = lookupRows(m_state);
    const quint64 id = ++m_lookupId;
    m_lookupOut = true;
    if (m_work == BlockingWork::Inline) {
        lookupDone(id, m_resolver.lookupAll(lookup.names));
        return;
    }
    // getaddrinfo cannot be cancelled: a look-up thread is never joined, and the end of the
    // run never waits for it (the global thread pool would be waited for at exit).
    std::thread([channel = m_channel, resolver = &m_resolver, names = lookup.names, id] {
        const QVector<QStringList> found = resolver->lookupAll(names);
        std::lock_guard<std::mutex> lock(channel->mutex);
        if (Monitor *m = channel->receiver)
            QMetaObject::invokeMethod(
                m, [m, id, found] { m->lookupDone(id, found); }, Qt::QueuedConnection);
    }).detach();
}

void Monitor::lookupDone(quint64 id, const QVector<QStringList> &found)
{
    if (m_stopped || id != m_lookupId || !m_lookupOut)
        return;
    m_lookupOut = false;
    m_found = found;
    m_resultsWaiting = true;
    if (!m_passOut)
        applyLookupResults();
}

void Monitor::applyLookupResults()
{
    m_resultsWaiting = false;
    if (lookupRows(m_state) != m_rowsAtLookup) {
        // The rows changed since the look-up started: its results would overwrite newer
        // rows. A pass still waiting for it gets a look-up of the rows as they are now,
        // within the same wait.
        if (m_passWaiting && m_state.intDHCP == 0) {
            const NameLookup fresh = namesToLookUp(m_state);
            if (!fresh.names.isEmpty()) {
                startLookup(fresh);
                return;
            }
        }
    } else {
        applyLookups(m_state, m_lookup, m_found);
        savePointTable();
    }
    if (m_passWaiting)
        waitOver();
}

} // namespace quorvel
