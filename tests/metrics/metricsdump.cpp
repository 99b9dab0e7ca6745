// Prints the exposition of two passes over points with hostile names (quotes, backslashes,
// line breaks, Japanese, label syntax), with every family the service has, for promtool
// check metrics.
#include "metrics/Metrics.h"

#include <cstdio>

using namespace quorvel;

int main()
{
    Metrics m;
    PassReport s;
    s.time = QDateTime::fromSecsSinceEpoch(1800000000);
    s.started = s.time.addMSecs(-201);
    s.steadyMs = 90201;
    s.startedSteadyMs = 90000;
    s.points = {
        {0, QStringLiteral("インターネット"), QStringLiteral("127.0.0.9"), Outcome::Answered, 12.3},
        {1, QStringLiteral("ループバック"), QStringLiteral("127.0.0.1"), Outcome::Answered, 0.04},
        {2, QStringLiteral("say \"hi\"\\n\nnext line"), QStringLiteral("Unknown Host"),
         Outcome::NotResolved, -1},
        {3, QStringLiteral("x\",role=\"y} 1\n# HELP fake"), QStringLiteral("127.0.0.3"),
         Outcome::NotAnswered, -1},
        {4, QStringLiteral("C:\\share\\ 受付\t{ルーター}"), QStringLiteral("127.0.0.4"),
         Outcome::Answered, 0.5},
        {5, QStringLiteral("未使用"), QStringLiteral("Not Monitoring"), Outcome::NotInUse, -1},
    };
    s.route = ProbeRoute::PingSocket;
    const MetricsSettings settings{60, 2};
    s.points[2].lookupMs = 750;
    m.configRead(true, s.time);
    m.record(s, settings);
    s.points[3].address = QStringLiteral("127.0.0.33");
    s.logError = QStringLiteral("ログに書き込めません。");
    m.record(s, settings);
    const std::string text = m.text();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
