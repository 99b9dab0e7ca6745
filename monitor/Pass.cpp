/*
 * Turns a pass's plan and the prober's verdicts into one report, then writes the log block and the
 * stored results from that report. CheckStatus runs the whole sequence on the calling thread:
 * plan, blocking probe batch, finishPass, display. finishPass itself touches neither prober nor
 * view, so it needs the verdicts already in hand.
 */
#include "monitor/Pass.h"

#include "core/Prober.h"
#include "core/PublicModule.h"
#include "core/Vocabulary.h"
#include "log/DailyLog.h"

namespace quorvel
{

PassReport finishPass(PublicModule &state, const PassPlan &plan, const QVector<ProbeVerdict> &verdicts,
                      DailyLog *log, ProbeState probe)
{
    PassReport report;
    report.graphic = plan.graphic;
    report.probeState = probe;
    const bool probed = probe == ProbeState::Probed;
    for (int i = 0; i < kPointCount; ++i)
        report.points.append({i, plan.name[i], plan.address[i], plan.outcome[i]});
    // Verdict k belongs to point probedPoint[k]: with {0, 3}, verdict 1 goes to point 3. A missing
    // verdict reads as a default one.
    for (qsizetype k = 0; k < plan.probedPoint.size(); ++k) {
        PointReport &p = report.points[plan.probedPoint[k]];
        const ProbeVerdict v = verdicts.value(k);
        p.outcome = !probed ? Outcome::NotProbed : v.answered ? Outcome::Answered : Outcome::NotAnswered;
        // 1500 µs becomes 1.5 ms; a negative time leaves rttMs unset.
        if (probed && v.answered && v.rttUs >= 0)
            p.rttMs = double(v.rttUs) / 1000.0;
    }
    report.level = summaryLevel(report.points);

    // The log's block says what the network answered; a pass that asked nothing has none.
    const bool logging = plan.logging && log && probed;
    if (logging)
        log->open(plan.viewMode);
    // The counter is shared state and ends at kPointCount.
    for (state.intPointNo = 0; state.intPointNo < kPointCount; ++state.intPointNo) {
        const PointReport &p = report.points[state.intPointNo];
        if (p.outcome == Outcome::NotProbed)
            continue;
        if (logging && p.outcome != Outcome::NotInUse)
            log->writePoint(p.name, p.address, p.outcome != Outcome::Answered);
        state.intPingResult[p.point] = p.outcome == Outcome::Answered ? -1 : 0;
    }
    if (logging) {
        log->close();
        report.logError = log->error();
    }
    return report;
}

PassReport CheckStatus(PublicModule &state, Prober &prober, ViewProvider &views, DailyLog *log)
{
    const PassPlan plan = planPass(state);
    const QVector<ProbeVerdict> verdicts =
        plan.requests.isEmpty() ? QVector<ProbeVerdict>() : prober.probeAll(plan.requests);
    // With nothing sent, the pass counts as Probed, so outcomes the plan already settled are still
    // logged and stored.
    const ProbeState probe =
        plan.requests.isEmpty() ? ProbeState::Probed : probeStateOf(prober.trouble());
    PassReport report = finishPass(state, plan, verdicts, log, probe);
    if (probe == ProbeState::Probed && !plan.requests.isEmpty())
        report.route = prober.route();
    if (report.graphic)
        showPass(views.graphicView(), report);
    else
        showPass(views.textView(), report);
    return report;
}

} // namespace quorvel
