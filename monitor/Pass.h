#pragma once

#include "core/ModuleStatus.h"

namespace quorvel
{

class Prober;
class DailyLog;

// One row of the text view as a pass writes it.
void showOutcome(TextViewSink &view, int point, Outcome outcome, const QString &address);

// The end of a pass once the verdicts of its requests are in (in the order of the
// requests): outcomes applied in index order to intPingResult, the view of the plan's mode
// written, and the block appended to the day's log when logging was on (log may be null
// only when logging is off).
PassResult finishPass(PublicModule &state, const PassPlan &plan, const QVector<ProbeVerdict> &verdicts,
                      ViewProvider &views, DailyLog *log);

// One monitoring pass over points 0 to 5, its probes sent at once and waited for here.
PassResult CheckStatus(PublicModule &state, Prober &prober, ViewProvider &views, DailyLog *log);

} // namespace quorvel
