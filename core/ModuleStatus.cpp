#include "core/ModuleStatus.h"

#include "core/PublicModule.h"

namespace quorvel
{

PassPlan planPass(const PublicModule &state)
{
    PassPlan plan;
    plan.viewMode = state.intViewMode;
    plan.graphic = state.graphicViewActive();
    plan.logging = state.intLogging == 1;
    for (int i = 0; i < kPointCount; ++i) {
        plan.name[i] = state.strPoint[i][0];
        const QString &address = plan.address[i] = state.strPoint[i][1];
        if (address.compare(kMarkerNotMonitoring, Qt::CaseInsensitive) == 0) {
            plan.outcome[i] = Outcome::NotInUse;
        } else if (address.compare(kMarkerUnknownHost, Qt::CaseInsensitive) == 0) {
            plan.outcome[i] = Outcome::NotResolved;
        } else {
            plan.requests.append({address, state.intTTL});
            plan.probedPoint.append(i);
        }
    }
    return plan;
}

} // namespace quorvel
