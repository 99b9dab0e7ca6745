#pragma once

#include "config/Resolver.h"
#include "core/Clock.h"
#include "log/DailyLog.h"
#include "core/ModuleStatus.h"
#include "core/PassReport.h"
#include "core/Prober.h"
#include "core/PublicModule.h"
#include "monitor/Troubles.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>

namespace quorvel
{

// Where the work that may block (probe batches, name look-ups) runs.
enum class BlockingWork {
    WorkerThreads, // beside the window thread, its results queued back to it
    Inline         // on the calling thread: only for a prober and resolver that never wait
};

// The monitoring work that the windows drive and observe: passes, name look-ups, "resolve
// first, then pass", and the troubles that background work finds. The window thread never
// waits: a pass's probes run as one batch on a worker thread, look-ups on threads of their
// own that are never joined, and every result comes back through the event loop.
// The monitor owns the timer. Passes never overlap and come one per tick. Each name is looked
// up on its own, so a fast name never waits for a slow one; an answer is applied (and the
// point table saved) only between passes, to the points that still carry that name with DHCP
// flag 1 while DHCP is in use.
class Monitor : public QObject
{
    Q_OBJECT
public:
    // The resolver outlives every look-up, also one abandoned when the run ends.
    Monitor(PublicModule &state, Prober &prober, Resolver &resolver, const Clock &clock,
            BlockingWork work = BlockingWork::WorkerThreads);
    ~Monitor() override;

    // The monitoring timer: ticks at the interval in force (state.intInterval seconds);
    // an interval of 0 stops them. Called where the interval is put into force.
    void startTicks();
    void stopTicks();
    // The period of the ticks in milliseconds, 0 when they are stopped.
    qint64 tickPeriod() const;
    // startTicks() has been called: monitoring is on, at whatever interval.
    bool ticksStarted() const { return m_ticksStarted; }
    // A tick: resolveNames(), then runPass().
    void tick();
    // With DHCP in use, starts a look-up of each point name whose previous look-up has ended
    // (a name still out is never started twice), and the next pass asked for waits while any
    // of the names is out, at most kLookupWaitMs (or until the next tick, if sooner): it goes
    // with every answer that came within the wait, and the addresses in force for the names
    // still out, whose answers are applied between later passes. Without names to look up
    // the point table is saved at once.
    void resolveNames();
    // A pass. One asked for while a pass runs follows it; one asked for while a pass waits
    // for its look-ups is that pass.
    void runPass();
    // From now on nothing starts and no result is applied (the run is ending).
    void stop();

    static constexpr qint64 kLookupWaitMs = 1000;
    // Look-up threads alive at once, those left behind by a stale name included; a name that
    // finds none free is looked up on a later tick.
    static constexpr int kLookupThreadsMax = 2 * kPointCount;

    bool passRunning() const { return m_passOut; }
    bool passWaiting() const { return m_passWaiting; }
    bool lookupRunning() const { return !m_namesOut.isEmpty(); }
    // Names whose look-up has started and not ended.
    int lookupsRunning() const { return int(m_namesOut.size()); }
    // Look-up threads that have not yet handed their answer to the event loop, the abandoned
    // included (an answer handed over is delivered with the next posted events).
    int lookupThreads() const;
    // Point table writes handed to the save thread whose result has not come back yet.
    bool savesPending() const { return m_savesOut > 0; }
    Troubles &troubles() { return m_troubles; }
    // The clock that passes and log stamps are told by.
    const Clock &clock() const { return m_clock; }
    // Tells troubleRaised() when a trouble waits to be shown.
    void troublesChanged();

    // Asked on this thread before every point-table save; a save it refuses does not happen.
    // The service uses it to re-read a file edited by hand instead of overwriting it.
    void setSaveGate(std::function<bool()> gate) { m_saveGate = std::move(gate); }
    // The words that tell a probe trouble (the desktop program's, probeTroubleMessage, when
    // none are set).
    void setProbeTroubleText(std::function<QString(const ProbeTrouble &)> text)
    {
        m_troubleText = std::move(text);
    }

signals:
    // After every pass, once the day's log is written: the one report of the pass, for the
    // active view to show and for every other observer.
    void passFinished(const quorvel::PassReport &pass);
    // A trouble waits in troubles() to be told to the user.
    void troubleRaised();

private:
    struct LookupChannel;
    void startPass();
    // One batch of a pass as the prober left it: verdicts, trouble and route read together
    // on the thread that ran it.
    struct Batch {
        QVector<ProbeVerdict> verdicts;
        ProbeTrouble trouble;
        ProbeRoute route = ProbeRoute::None;
    };
    static Batch probeBatch(Prober &prober, const QVector<ProbeRequest> &requests);
    void passProbed(const Batch &batch);
    void waitOver();
    QStringList namesInUse() const;
    bool namesOut() const;
    void startLookups(const QStringList &names);
    void startLookup(const QString &name);
    void lookupDone(const QString &name, quint64 id, const QStringList &addresses);
    void applyAnswers();
    void savePointTable();

    PublicModule &m_state;
    Prober &m_prober;
    Resolver &m_resolver;
    const Clock &m_clock;
    const BlockingWork m_work;
    DailyLog m_log;
    Troubles m_troubles;
    bool m_stopped = false;
    bool m_ticksStarted = false;
    std::function<bool()> m_saveGate;
    std::function<QString(const ProbeTrouble &)> m_troubleText;

    QThread m_probeThread;
    QObject *m_probeWorker = nullptr; // lives in m_probeThread
    QThread m_saveThread;
    QObject *m_saveWorker = nullptr; // lives in m_saveThread
    int m_savesOut = 0;
    std::unique_ptr<Timer> m_tickTimer, m_waitTimer;
    PassPlan m_plan;
    QDateTime m_passStarted; // the pass out: when it began, by the wall and steady clocks
    qint64 m_passStartedSteadyMs = -1;
    Batch m_lastBatch; // its trouble and route, for a pass with nothing to send
    bool m_planNamed[kPointCount] = {}; // the pass's points looked up by name
    bool m_passOut = false;
    bool m_passQueued = false;

    std::shared_ptr<LookupChannel> m_channel;
    struct NameOut {
        quint64 id = 0;
        qint64 startedMs = 0; // steady clock
    };
    QHash<QString, NameOut> m_namesOut; // look-ups started and not ended, by name
    struct NameAnswer {
        QString name;
        QStringList addresses;
    };
    QList<NameAnswer> m_answers;         // answers that came while a pass was out
    QHash<QString, qint64> m_lookupMs;   // how long each name's last ended look-up took
    QStringList m_startedForPass;        // names started for the pass asked for next
    quint64 m_lookupId = 0;
    bool m_nextPassWaits = false;
    bool m_passWaiting = false; // a pass waits for the look-ups started for it
};

} // namespace quorvel
