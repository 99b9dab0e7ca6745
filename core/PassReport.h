#pragma once

#include "core/ModuleStatus.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

namespace quorvel
{

// Whether a pass could probe at all. Only a Probed pass says anything about the network: in
// the two others no request left, and no point may be told, logged or alerted as down.
enum class ProbeState {
    Probed,      // the requests went out; each point's outcome is the network's answer
    CannotProbe, // "cannot probe": this machine lets neither ping sockets nor the helper send
    NotRun,      // ICMP could not be sent this once (no socket free, the helper hung)
};

// What a batch's trouble makes of its pass: refused on both routes is "cannot probe"; any
// other failure to send leaves this pass not run.
inline ProbeState probeStateOf(const ProbeTrouble &trouble)
{
    switch (trouble.kind) {
    case ProbeTrouble::Kind::None:
        break;
    case ProbeTrouble::Kind::NotPermitted:
        return ProbeState::CannotProbe;
    case ProbeTrouble::Kind::SocketFailed:
        return ProbeState::NotRun;
    }
    return ProbeState::Probed;
}

// The summary of a pass, worst first as summaryLevel() ranks them: 正常, 未接続端末アリ (a name
// could not be resolved), 警告！ (a point did not answer), 監視できません (a point could not be
// probed). The numbers are what quorvel_status_level exports.
enum class PassLevel {
    Normal = 0,
    Unresolved = 1,
    Warning = 2,
    NotProbed = 3,
};

// One point of a finished pass: the name and address it was probed by, its outcome and,
// when it answered, the echo's round trip.
struct PointReport {
    int point = 0;
    QString name, address;
    Outcome outcome = Outcome::NotInUse;
    double rttMs = -1; // below 0 when not answered or not measured
    // A point looked up by name (DHCP): how long the last ended look-up of its name took, in
    // milliseconds of the steady clock; below 0 for other points and before the first ends.
    qint64 lookupMs = -1;
};

// A finished pass, the one record of it that the views, the tray, the notifications, the
// history and the metrics read.
struct PassReport {
    QDateTime started;          // the wall clock when it began (its requests were planned)
    qint64 startedSteadyMs = -1; // the steady clock then; below 0 when not known
    QDateTime time;      // the wall clock when it ended, as the day's log stamps it
    qint64 steadyMs = 0; // the steady clock then: lengths of time are measured by it
    QList<PointReport> points; // points 0 to 5 in index order
    PassLevel level = PassLevel::Normal;
    bool graphic = false; // the view active when the pass began, which shows it
    QString logError;    // non-empty when logging was on and the day's log failed
    ProbeState probeState = ProbeState::Probed;
    ProbeRoute route = ProbeRoute::None; // the route its requests went by; None when none left
    // From its start to its end by the steady clock; below 0 when its start is not known.
    qint64 durationMs() const { return startedSteadyMs >= 0 ? steadyMs - startedSteadyMs : -1; }
    bool probed() const { return probeState == ProbeState::Probed; }
    // False while this machine refuses ICMP to the program on both routes.
    bool probePermitted() const { return probeState != ProbeState::CannotProbe; }
};

} // namespace quorvel

Q_DECLARE_METATYPE(quorvel::PassReport)
