#include "monitor/Monitor.h"

#include "config/PointTableFile.h"
#include "monitor/Pass.h"

#include <QCoreApplication>

#include <algorithm>

#include <mutex>
#include <thread>
#include <utility>

namespace quorvel
{

// Where look-up threads deliver their answers. The monitor cuts it off when it goes, so a
// look-up that outlives it (a name server that never answers) delivers nothing.
struct Monitor::LookupChannel {
    std::mutex mutex;
    Monitor *receiver = nullptr;
    int threads = 0; // look-up threads that have not returned, the abandoned included
};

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

int Monitor::lookupThreads() const
{
    std::lock_guard<std::mutex> lock(m_channel->mutex);
    return m_channel->threads;
}

qint64 Monitor::tickPeriod() const
{
    return m_tickTimer->isActive() ? m_tickTimer->interval() : 0;
}

void Monitor::tick()
{
    if (m_stopped)
        return;
    // A pass still waiting for its look-ups when the next tick comes runs now; this tick's
    // pass follows it.
    if (m_passWaiting)
        waitOver();
    resolveNames();
    runPass();
}

void Monitor::resolveNames()
{
    if (m_stopped || m_state.intDHCP != 0)
        return;
    const QStringList names = namesInUse();
    if (names.isEmpty()) {
        savePointTable();
        return;
    }
    m_nextPassWaits = true;
    m_startedForPass.clear();
    startLookups(names);
}

void Monitor::runPass()
{
    if (m_stopped || m_passWaiting)
        return;
    if (std::exchange(m_nextPassWaits, false) && namesOut()) {
        // Runs when every answer is in, or when the wait is over.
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
    // The answers still out, when they come, are for the passes after this one.
    runPass();
}

void Monitor::stop()
{
    m_stopped = true;
    m_tickTimer->stop();
    m_waitTimer->stop();
    // A batch out now is of no use any more: it stops waiting for replies, so that the end
    // never waits for its time-out, and what it returns is dropped (passProbed).
    if (m_passOut && m_work == BlockingWork::WorkerThreads)
        m_prober.interrupt();
}

void Monitor::troublesChanged()
{
    if (m_troubles.pending())
        emit troubleRaised();
}

void Monitor::startPass()
{
    m_passStarted = m_clock.now();
    m_passStartedSteadyMs = m_clock.steadyMs();
    m_plan = planPass(m_state);
    const QStringList named = namesInUse();
    for (int i = 0; i < kPointCount; ++i)
        m_planNamed[i] = m_state.intPoint[i][0] == 1 && named.contains(m_state.strPoint[i][0]);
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
    PassReport report = finishPass(m_state, m_plan, batch.verdicts, &m_log, probe);
    report.started = m_passStarted;
    report.startedSteadyMs = m_passStartedSteadyMs;
    report.time = m_clock.now();
    report.steadyMs = m_clock.steadyMs();
    report.route = probe == ProbeState::Probed ? batch.route : ProbeRoute::None;
    for (PointReport &p : report.points)
        if (m_planNamed[p.point])
            p.lookupMs = m_lookupMs.value(p.name, -1);
    // A pass that wrote no block says nothing of the log.
    if (report.logError.isEmpty() && report.probed())
        m_troubles.clear(Trouble::Log);
    else if (!report.logError.isEmpty())
        m_troubles.raise(Trouble::Log, report.logError + QStringLiteral("監視は続けます。"));
    if (batch.trouble)
        m_troubles.raise(Trouble::Icmp,
                         m_troubleText ? m_troubleText(batch.trouble)
                                       : probeTroubleMessage(batch.trouble,
                                                             QCoreApplication::applicationFilePath()));
    emit passFinished(report);
    troublesChanged();

    if (m_stopped)
        return;
    applyAnswers();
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

// The names of the points looked up by name now, each once.
QStringList Monitor::namesInUse() const
{
    if (m_state.intDHCP != 0)
        return {};
    QStringList names = namesToLookUp(m_state).names;
    names.removeDuplicates();
    return names;
}

// Whether a name in use now is still being looked up.
bool Monitor::namesOut() const
{
    const QStringList names = namesInUse();
    return std::any_of(names.begin(), names.end(),
                       [this](const QString &n) { return m_namesOut.contains(n); });
}

void Monitor::startLookups(const QStringList &names)
{
    for (const QString &name : names) {
        if (m_stopped || m_namesOut.contains(name) || m_startedForPass.contains(name))
            continue;
        if (m_work == BlockingWork::WorkerThreads) {
            std::lock_guard<std::mutex> lock(m_channel->mutex);
            if (m_channel->threads >= kLookupThreadsMax)
                return;
            ++m_channel->threads;
        }
        m_startedForPass << name;
        startLookup(name);
    }
}

void Monitor::startLookup(const QString &name)
{
    const quint64 id = ++m_lookupId;
    m_namesOut.insert(name, {id, m_clock.steadyMs()});
    if (m_work == BlockingWork::Inline) {
        lookupDone(name, id, m_resolver.lookup(name));
        return;
    }
    // getaddrinfo cannot be cancelled: a look-up thread is never joined, and the end of the
    // run never waits for it (the global thread pool would be waited for at exit).
    std::thread([channel = m_channel, resolver = &m_resolver, name, id] {
        const QStringList addresses = resolver->lookup(name);
        std::lock_guard<std::mutex> lock(channel->mutex);
        --channel->threads;
        if (Monitor *m = channel->receiver)
            QMetaObject::invokeMethod(
                m, [m, name, id, addresses] { m->lookupDone(name, id, addresses); },
                Qt::QueuedConnection);
    }).detach();
}

void Monitor::lookupDone(const QString &name, quint64 id, const QStringList &addresses)
{
    const auto out = m_namesOut.constFind(name);
    if (m_stopped || out == m_namesOut.cend() || out->id != id)
        return;
    m_lookupMs.insert(name, m_clock.steadyMs() - out->startedMs);
    m_namesOut.erase(out);
    m_answers.append({name, addresses});
    if (!m_passOut)
        applyAnswers();
    if (!m_passWaiting)
        return;
    // A pass waits for this tick's look-ups: a name whose earlier look-up has just ended, or a
    // name the rows have taken on since, starts now, within the same wait.
    startLookups(namesInUse());
    if (m_passWaiting && !namesOut())
        waitOver();
}

// An answer goes to the points that carry its name with DHCP flag 1 now, DHCP still in use:
// a point renamed or given a fixed address during the look-up keeps what it has.
void Monitor::applyAnswers()
{
    if (m_answers.isEmpty())
        return;
    const QList<NameAnswer> answers = std::exchange(m_answers, {});
    if (m_state.intDHCP != 0)
        return;
    const NameLookup inUse = namesToLookUp(m_state);
    bool applied = false;
    for (const NameAnswer &a : answers) {
        NameLookup one;
        for (qsizetype k = 0; k < inUse.names.size(); ++k) {
            if (inUse.names[k] == a.name) {
                one.names << a.name;
                one.points << inUse.points[k];
            }
        }
        applyLookups(m_state, one, QVector<QStringList>(one.names.size(), a.addresses));
        applied = applied || !one.names.isEmpty();
    }
    if (applied)
        savePointTable();
}

} // namespace quorvel
