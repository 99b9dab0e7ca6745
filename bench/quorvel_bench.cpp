// Figures for bench/run. Runs inside the private namespace that bench/run prepares:
// 127.0.0.1-6 answer, 127.0.0.21-26 are silent.
#include "IcmpProber.h"
#include "ModuleStatus.h"
#include "PublicModule.h"
#include "Resolver.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace quorvel;

namespace {

class NullViews : public ViewProvider, public TextViewSink, public GraphicViewSink {
public:
    TextViewSink &textView() override { return *this; }
    GraphicViewSink &graphicView() override { return *this; }
    void setStatusColor(int, ViewColor) override {}
    void setStatusText(int, const QString &) override {}
    void setAddressText(int, const QString &) override {}
    void setAddressBackground(int, ViewColor) override {}
    void setPicture(int, int) override {}
    void setLabelColor(int, ViewColor) override {}
    void setLabelText(int, const QString &) override {}
    void setSummaryColor(ViewColor) override {}
    void setSummaryText(const QString &) override {}
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

PublicModule stateFor(int firstHost)
{
    PublicModule s;
    s.applyDefaultSettings();
    s.intLogging = 0;
    for (int i = 0; i < 6; ++i) {
        s.strPoint[i][0] = QStringLiteral("p%1").arg(i);
        s.strPoint[i][1] = QStringLiteral("127.0.0.%1").arg(firstHost + i);
    }
    return s;
}

double timedPass(PublicModule &s, Prober &prober)
{
    NullViews views;
    QElapsedTimer t;
    t.start();
    CheckStatus(s, prober, views, nullptr);
    return double(t.nsecsElapsed()) / 1e6;
}

double timedSequential(const PublicModule &s, Prober &prober)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 6; ++i)
        prober.probeAll({{s.strPoint[i][1], s.intTTL}});
    return double(t.nsecsElapsed()) / 1e6;
}

// A name server that answers every name after a fixed delay.
class SlowResolver : public ConcurrentResolver {
public:
    QStringList lookupOne(const QString &) const override
    {
        QThread::msleep(40);
        return {QStringLiteral("127.0.0.9")};
    }
};

} // namespace

int main(int argc, char **argv)
{
    const int repeats = argc > 1 ? std::max(3, std::atoi(argv[1])) : 7;
    IcmpProber prober;

    PublicModule silent = stateFor(21);
    std::vector<double> parallel, sequential;
    for (int r = 0; r < repeats; ++r) {
        parallel.push_back(timedPass(silent, prober));
        sequential.push_back(timedSequential(silent, prober));
    }
    PublicModule loop = stateFor(1);
    std::vector<double> loopback;
    for (int r = 0; r < 200; ++r)
        loopback.push_back(timedPass(loop, prober));
    if (loop.intPingResult[0] != -1 || silent.intPingResult[0] != 0)
        std::fprintf(stderr, "warning: the bench network does not behave as expected\n");

    SlowResolver resolver;
    const QStringList names{"a", "b", "c", "d"};
    std::vector<double> concurrent, oneByOne;
    for (int r = 0; r < repeats; ++r) {
        QElapsedTimer t;
        t.start();
        resolver.lookupAll(names);
        concurrent.push_back(double(t.nsecsElapsed()));
        t.restart();
        for (const QString &n : names)
            resolver.lookupOne(n);
        oneByOne.push_back(double(t.nsecsElapsed()));
    }

    const double p = median(parallel), s = median(sequential);
    std::printf("pass_silent6_ms: %.1f\n", p);
    std::printf("pass_silent6_sequential_ms: %.1f\n", s);
    std::printf("pass_silent6_speedup: %.2f\n", s / p);
    std::printf("pass_loopback6_ms: %.3f\n", median(loopback));
    std::printf("resolve4_speedup: %.2f\n", median(oneByOne) / median(concurrent));
    return 0;
}
