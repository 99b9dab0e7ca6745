#pragma once

#include "core/ModuleStatus.h"
#include "core/PassReport.h"
#include "core/Prober.h"

namespace quorvel
{

class Prober;
class DailyLog;

// The end of a pass once the verdicts of its requests are in (in the order of the
// requests): its report, with the outcomes applied in index order to intPingResult and the
// block appended to the day's log when logging was on (log may be null only when logging is
// off). The report's time and steady time are left to the caller. A pass that could send
// nothing (probe not Probed) learned nothing: its probed points are NotProbed, their
// results are left as they were, and the log gets no block for it.
PassReport finishPass(PublicModule &state, const PassPlan &plan, const QVector<ProbeVerdict> &verdicts,
                      DailyLog *log, ProbeState probe = ProbeState::Probed);

// One monitoring pass over points 0 to 5, its probes sent at once and waited for here, shown
// in the view the view mode selects.
PassReport CheckStatus(PublicModule &state, Prober &prober, ViewProvider &views, DailyLog *log);

} // namespace quorvel
