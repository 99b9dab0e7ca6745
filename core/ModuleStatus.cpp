/*
 * Turns the program's state into a plan for one monitoring pass and writes results into the views.
 * planPass() settles the points whose address text is a marker and queues a probe request for the
 * others. The finished PassReport later goes to one of the showPass() overloads, which touch the
 * controls only through the sink interfaces.
 */
#include "core/ModuleStatus.h"

#include "core/PassReport.h"
#include "core/PublicModule.h"
#include "core/Vocabulary.h"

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
            // The marker is matched in any letter case and settles the outcome here, so no request
            // is queued for this point.
            plan.outcome[i] = Outcome::NotInUse;
        } else if (address.compare(kMarkerUnknownHost, Qt::CaseInsensitive) == 0) {
            plan.outcome[i] = Outcome::NotResolved;
        } else {
            // Both lists grow together: requests[k] belongs to point probedPoint[k]. If only
            // points 1 and 4 are probed, probedPoint is {1, 4}. Their outcome keeps its initial
            // NotInUse until the answers are filled in.
            plan.requests.append({address, state.intTTL});
            plan.probedPoint.append(i);
        }
    }
    return plan;
}

void showTextRow(TextViewSink &view, int i, Outcome outcome, const QString &address)
{
    // NotProbed counts as in use: the point has an address, only its state is unknown.
    const bool inUse = outcome == Outcome::Answered || outcome == Outcome::NotAnswered ||
                       outcome == Outcome::NotProbed;
    view.setStatusColor(i, statusColor(outcome));
    view.setStatusText(i, outcomeWord(outcome));
    view.setAddressText(i, address);
    view.setAddressBackground(i, inUse ? ViewColor::window() : ViewColor::menu());
}

void showPass(TextViewSink &view, const PassReport &pass)
{
    for (const PointReport &p : pass.points)
        showTextRow(view, p.point, p.outcome, p.address);
}

void showPass(GraphicViewSink &view, const PassReport &pass)
{
    for (const PointReport &p : pass.points) {
        const int i = p.point;
        // Pictures 1-6 answering, 7-12 silent, 13-18 not probed (not in use, no address, or
        // nothing could be sent).
        const int picture = p.outcome == Outcome::Answered      ? i + 1
                            : p.outcome == Outcome::NotAnswered ? i + 7
                                                                : i + 13;
        // Point 2, for example, gets picture 3, 9 or 15.
        view.setPicture(i, picture);
        view.setLabelColor(i, labelColor(p.outcome));
        view.setLabelText(i, p.outcome == Outcome::Answered ? p.address : outcomeWord(p.outcome));
    }
    view.setSummaryColor(ViewColor::fromRgb(levelRgb(pass.level)));
    view.setSummaryText(QStringLiteral("接続状況：\r\n") + levelWord(pass.level));
}

} // namespace quorvel
