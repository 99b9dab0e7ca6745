#include "monitor/Pass.h"

#include "core/Prober.h"
#include "core/PublicModule.h"
#include "log/DailyLog.h"

namespace quorvel
{

namespace
{

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kBlue = 0x0075FF;
constexpr uint32_t kLightBlue = 0x00CCFF;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kWhite = 0xFFFFFF;

} // namespace

void showOutcome(TextViewSink &view, int i, Outcome outcome, const QString &address)
{
    switch (outcome) {
    case Outcome::NotInUse:
        view.setStatusColor(i, ViewColor::menu());
        view.setStatusText(i, QStringLiteral("未使用"));
        view.setAddressText(i, address);
        view.setAddressBackground(i, ViewColor::menu());
        break;
    case Outcome::NotResolved:
        view.setStatusColor(i, ViewColor::fromRgb(kBlack));
        view.setStatusText(i, QStringLiteral("未接続"));
        view.setAddressText(i, address);
        view.setAddressBackground(i, ViewColor::menu());
        break;
    case Outcome::Answered:
        view.setStatusColor(i, ViewColor::fromRgb(kBlue));
        view.setStatusText(i, QStringLiteral("接続確認"));
        view.setAddressText(i, address);
        view.setAddressBackground(i, ViewColor::window());
        break;
    case Outcome::NotAnswered:
        view.setStatusColor(i, ViewColor::fromRgb(kRed));
        view.setStatusText(i, QStringLiteral("警告！"));
        view.setAddressText(i, address);
        view.setAddressBackground(i, ViewColor::window());
        break;
    }
}

namespace
{

void showGraphic(GraphicViewSink &view, int i, Outcome outcome, const QString &address)
{
    switch (outcome) {
    case Outcome::NotInUse:
        view.setPicture(i, i + 13);
        view.setLabelColor(i, ViewColor::menu());
        view.setLabelText(i, QStringLiteral("未使用"));
        break;
    case Outcome::NotResolved:
        view.setPicture(i, i + 13);
        view.setLabelColor(i, ViewColor::fromRgb(kBlack));
        view.setLabelText(i, QStringLiteral("未接続"));
        break;
    case Outcome::Answered:
        view.setPicture(i, i + 1);
        view.setLabelColor(i, ViewColor::fromRgb(kLightBlue));
        view.setLabelText(i, address);
        break;
    case Outcome::NotAnswered:
        view.setPicture(i, i + 7);
        view.setLabelColor(i, ViewColor::fromRgb(kRed));
        view.setLabelText(i, QStringLiteral("警告！"));
        break;
    }
}

} // namespace

PassResult finishPass(PublicModule &state, const PassPlan &plan, const QVector<ProbeVerdict> &verdicts,
                      ViewProvider &views, DailyLog *log)
{
    PassResult result;
    const bool logging = plan.logging && log;
    if (logging)
        log->open(plan.viewMode);
    const bool graphic = plan.graphic;
    for (int i = 0; i < kPointCount; ++i)
        result.outcome[i] = plan.outcome[i];
    for (qsizetype k = 0; k < plan.probedPoint.size(); ++k)
        result.outcome[plan.probedPoint[k]] =
            verdicts.value(k).answered ? Outcome::Answered : Outcome::NotAnswered;

    int level = 0;
    for (state.intPointNo = 0; state.intPointNo < kPointCount; ++state.intPointNo) {
        const int i = state.intPointNo;
        const Outcome outcome = result.outcome[i];
        if (graphic) {
            if (outcome == Outcome::NotResolved && level < 1)
                level = 1;
            else if (outcome == Outcome::NotAnswered)
                level = 2;
        }
        const QString &address = plan.address[i];
        if (graphic)
            showGraphic(views.graphicView(), i, outcome, address);
        else
            showOutcome(views.textView(), i, outcome, address);
        if (logging && outcome != Outcome::NotInUse)
            log->writePoint(plan.name[i], address, outcome != Outcome::Answered);
        state.intPingResult[i] = outcome == Outcome::Answered ? -1 : 0;
    }

    if (graphic) {
        static const uint32_t colors[3] = {kLightBlue, kWhite, kRed};
        static const char *const words[3] = {"正常", "未接続端末アリ", "警告！"};
        GraphicViewSink &view = views.graphicView();
        view.setSummaryColor(ViewColor::fromRgb(colors[level]));
        view.setSummaryText(QStringLiteral("接続状況：\r\n") + QString::fromUtf8(words[level]));
    }
    result.level = level;
    if (logging) {
        log->close();
        result.logError = log->error();
    }
    return result;
}

PassResult CheckStatus(PublicModule &state, Prober &prober, ViewProvider &views, DailyLog *log)
{
    const PassPlan plan = planPass(state);
    const QVector<ProbeVerdict> verdicts =
        plan.requests.isEmpty() ? QVector<ProbeVerdict>() : prober.probeAll(plan.requests);
    return finishPass(state, plan, verdicts, views, log);
}

} // namespace quorvel
