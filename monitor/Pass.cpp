#include "monitor/Pass.h"

#include "core/Prober.h"
#include "core/PublicModule.h"
#include "core/Vocabulary.h"
#include "log/DailyLog.h"

namespace quorvel
{

PassReport finishPass(PublicModule &state, const PassPlan &plan, const QVector<ProbeVerdict> &verdicts,
                      DailyLog *log)
{
    PassReport report;
    report.graphic = plan.graphic;
    for (int i = 0; i < kPointCount; ++i)
        report.points.append({i, plan.name[i], plan.address[i], plan.outcome[i]});
    for (qsizetype k = 0; k < plan.probedPoint.size(); ++k) {
        PointReport &p = report.points[plan.probedPoint[k]];
        const ProbeVerdict v = verdicts.value(k);
        p.outcome = v.answered ? Outcome::Answered : Outcome::NotAnswered;
        if (v.answered && v.rttUs >= 0)
            p.rttMs = double(v.rttUs) / 1000.0;
    }
    report.level = summaryLevel(report.points);

    const bool logging = plan.logging && log;
    if (logging)
        log->open(plan.viewMode);
    for (state.intPointNo = 0; state.intPointNo < kPointCount; ++state.intPointNo) {
        const PointReport &p = report.points[state.intPointNo];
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
    const PassReport report = finishPass(state, plan, verdicts, log);
    if (report.graphic)
        showPass(views.graphicView(), report);
    else
        showPass(views.textView(), report);
    return report;
}

} // namespace quorvel
