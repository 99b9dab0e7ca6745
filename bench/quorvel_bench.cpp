// Figures for bench/run. Runs inside the private namespace that bench/run prepares:
// 127.0.0.1-6 answer, 127.0.0.21-26 are silent.
#include "bench/FloodBench.h"
#include "bench/NullViews.h"
#include "config/Resolver.h"
#include "core/Clock.h"
#include "log/DailyLog.h"
#include "probe/IcmpProber.h"
#include "monitor/Pass.h"
#include "core/PublicModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace quorvel;

namespace
{

// Works on a copy, so the caller's order stays. The vector must not be empty. Of 7 values it takes
// the fourth smallest; of an even count such as 200, the upper of the middle two (index 100).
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

// The pass writes its verdicts into s, which is why s is not const and why main can check
// intPingResult afterwards.
double timedPass(PublicModule &s, Prober &prober)
{
    NullViews views;
    QElapsedTimer t;
    t.start();
    CheckStatus(s, prober, views, nullptr);
    return double(t.nsecsElapsed()) / 1e6;
}

// The base for the speed-up: each probeAll call gets a single point, so the waits for silent
// points add up instead of overlapping.
double timedSequential(const PublicModule &s, Prober &prober)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 6; ++i)
        prober.probeAll({{s.strPoint[i][1], s.intTTL}});
    return double(t.nsecsElapsed()) / 1e6;
}

// A name server that answers every name after a fixed delay.
class SlowResolver : public ConcurrentResolver
{
public:
    // Keeps no state, so calls from several threads do not disturb each other. Four names in a row
    // take at least 160 ms, the base with which resolve4_speedup compares lookupAll.
    QStringList lookupOne(const QString &) const override
    {
        QThread::msleep(40);
        return {QStringLiteral("127.0.0.9")};
    }
};

// The listing may itself open a descriptor. That is so in both readings, so only the difference
// between two calls means anything.
long openDescriptors()
{
    return long(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// Reads the VmRSS line: "VmRSS:   5120 kB" gives 5120. The result is -1 when the file cannot be
// opened or has no such line, for instance because the process has ended.
long residentKb(const QString &statusFile = QStringLiteral("/proc/self/status"))
{
    QFile f(statusFile);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// 10,000 passes over answering points and 300 over silent ones, logging on: open
// descriptors and resident memory must not grow.
int soak()
{
    // DailyLog is given no folder, so the working folder moves to a temporary one, with LOG in it,
    // before the first pass writes.
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QDir().mkdir(QStringLiteral("LOG"));
    IcmpProber prober;
    SystemClock clock;
    DailyLog log(clock);
    NullViews views;
    PublicModule answering = stateFor(1), silent = stateFor(21);
    answering.intLogging = silent.intLogging = 1;
    // The first pass opens what the run keeps: the raw socket, the day's log.
    CheckStatus(answering, prober, views, &log);
    const long fdBefore = openDescriptors();
    long rssAfter100 = 0;
    // The silent passes are spread over the run, one in every 34.
    int silentDone = 0, answeringDone = 0;
    // 10,300 passes in all. The last silent one falls on n = 299 * 34 = 10166, and the rest are
    // answering ones. The second half of the condition would finish the silent passes if the
    // answering ones ran out first.
    for (int n = 0; silentDone < 300 || answeringDone < 10000; ++n) {
        if ((n % 34 == 0 && silentDone < 300) || answeringDone == 10000) {
            CheckStatus(silent, prober, views, &log);
            ++silentDone;
        } else {
            CheckStatus(answering, prober, views, &log);
            ++answeringDone;
        }
        // Memory is compared from the 100th pass of the loop on, so that what the first passes
        // allocate once does not count as growth.
        if (n == 99)
            rssAfter100 = residentKb();
        if (qEnvironmentVariableIsSet("SOAK_TRACE") && n % 1000 == 999)
            std::fprintf(stderr, "pass %d rss %ld\n", n + 1, residentKb());
    }
    std::printf("soak_fd_growth: %ld\n", openDescriptors() - fdBefore);
    std::printf("soak_rss_growth_kb: %ld\n", residentKb() - rssAfter100);
    return 0;
}

// A folder in which the real program finds a loopback configuration.
void writeLoopbackConfig(const QString &dir, int interval)
{
    // Both files are closed when they go out of scope, so they are complete before the caller
    // starts the program. The interval is the first field of Quorvel.ini.
    QFile t(dir + "/Environment.ini"), s(dir + "/Quorvel.ini");
    if (t.open(QIODevice::WriteOnly))
        t.write("\"インターネット\",\"127.0.0.9\",0,0\r\n\"ループバック\",\"127.0.0.1\",0,1\r\n"
                "\"pc01\",\"127.0.0.2\",0,2\r\n\"pc02\",\"127.0.0.3\",0,2\r\n"
                "\"router\",\"127.0.0.4\",0,3\r\n\"printer\",\"127.0.0.5\",0,4\r\n");
    if (s.open(QIODevice::WriteOnly))
        s.write(QByteArray::number(interval) +
                ",0,2,0,0,1,1,128\r\n5055,4150,0,0\r\n3570,3660,0,0\r\n");
}

// The caller owns the returned process and hands it to stopProgram, which deletes it. start() does
// not wait, so the caller's clock also covers the launch.
QProcess *startProgram(const QString &program, const QString &dir, bool onDisplay = false)
{
    auto *p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               onDisplay ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir + "/runtime");
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("default.warning=false"));
    QDir(dir).mkdir(QStringLiteral("runtime"));
    // Only the owner may use the folder, as Qt expects of XDG_RUNTIME_DIR.
    QFile::setPermissions(dir + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    p->setProcessEnvironment(env);
    p->setWorkingDirectory(dir);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(program, {});
    return p;
}

// Also called while the program is still writing. A LOG folder that is not there yet lists no
// files and gives 0.
int blocksIn(const QString &dir)
{
    const QDir logs(dir + "/LOG");
    int blocks = 0;
    for (const QString &name : logs.entryList(QDir::Files)) {
        QFile f(logs.filePath(name));
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray text = f.readAll();
            // A block is complete once its six point lines are there.
            blocks += int((text.count("\r\n")) / 8);
        }
    }
    return blocks;
}

void stopProgram(QProcess *p)
{
    ::kill(pid_t(p->processId()), SIGTERM);
    // Waits up to 10 s for the close sequence; deleting a QProcess that still runs kills it.
    p->waitForFinished(10000);
    delete p;
}

// Whether a window of the process is mapped on the X display bench/run started.
bool windowShown(qint64 pid)
{
    QProcess x;
    x.start(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
             QString::number(pid)});
    x.waitForFinished(2000);
    // Needs both a zero exit code and a window number in the output. Each call runs xdotool once,
    // so the window time is only as fine as that run is short.
    return x.exitCode() == 0 && !x.readAllStandardOutput().trimmed().isEmpty();
}

// Medians of the time from process start to its first window shown (on the X display of
// DISPLAY) and to the first pass's log block written, over the same runs.
int startup(const QString &program, int runs)
{
    const bool display = !qEnvironmentVariable("DISPLAY").isEmpty();
    std::vector<double> windows, blocks;
    for (int r = 0; r < runs; ++r) {
        QTemporaryDir dir;
        // With an interval of 60, no second pass is due within the 10 s limit below.
        writeLoopbackConfig(dir.path(), 60);
        QElapsedTimer t;
        t.start();
        QProcess *p = startProgram(program, dir.path(), display);
        // -1 stands for not seen yet. A run that reaches the 10 s limit keeps it, and it goes into
        // the median as the smallest value.
        double window = -1, block = -1;
        while ((block < 0 || (display && window < 0)) && t.elapsed() < 10000) {
            if (display && window < 0 && windowShown(p->processId()))
                window = double(t.nsecsElapsed()) / 1e6;
            if (block < 0 && blocksIn(dir.path()) >= 1)
                block = double(t.nsecsElapsed()) / 1e6;
            // Without a display no xdotool run slows the loop, so it sleeps briefly between looks
            // at the log.
            if (!display)
                QThread::usleep(200);
        }
        windows.push_back(window);
        blocks.push_back(block);
        stopProgram(p);
    }
    if (display)
        std::printf("startup_first_window_ms: %.1f\n", median(windows));
    else
        std::printf("startup_first_window_ms: (no X display)\n");
    std::printf("startup_first_pass_ms: %.1f\n", median(blocks));
    return 0;
}

// Four names looked up at once and one after another through the system's resolver, from
// the name server bench/run starts in its namespace (which answers after a delay).
int realLookups()
{
    SystemResolver resolver;
    const QStringList names{"pc01", "pc02", "pc03", "pc04"};
    std::vector<double> concurrent, oneByOne;
    for (int r = 0; r < 7; ++r) {
        QElapsedTimer t;
        t.start();
        const QVector<QStringList> found = resolver.lookupAll(names);
        concurrent.push_back(double(t.nsecsElapsed()) / 1e6);
        for (const QStringList &a : found)
            if (a.value(0) != QLatin1String("127.0.0.9"))
                std::fprintf(stderr, "warning: the bench name server did not answer\n");
        t.restart();
        for (const QString &n : names)
            resolver.lookupOne(n);
        oneByOne.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("resolve4_real_ms: %.1f\n", median(concurrent));
    std::printf("resolve4_real_sequential_ms: %.1f\n", median(oneByOne));
    std::printf("resolve4_real_speedup: %.2f\n", median(oneByOne) / median(concurrent));
    return 0;
}

// Resident memory of the running program after 100 passes (one a second).
int steadyRss(const QString &program)
{
    QTemporaryDir dir;
    writeLoopbackConfig(dir.path(), 1);
    QProcess *p = startProgram(program, dir.path());
    QElapsedTimer t;
    t.start();
    // At one pass a second this takes about 100 s. If the limit of 180 s comes first, the figure
    // is for fewer passes.
    while (blocksIn(dir.path()) < 100 && t.elapsed() < 180000)
        QThread::msleep(100);
    // Read before the program is stopped, since its /proc entry goes away with it.
    const long rss = residentKb(QStringLiteral("/proc/%1/status").arg(p->processId()));
    stopProgram(p);
    std::printf("rss_steady_kb: %ld\n", rss);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // Each mode prints its own figures and returns. An unknown mode, or --startup or --rss without
    // a program path, falls through to the default figures below.
    if (mode == QLatin1String("--soak"))
        return soak();
    if (mode == QLatin1String("--flood"))
        return floodBench();
    if (mode == QLatin1String("--startup") && argc > 2)
        return startup(QString::fromLocal8Bit(argv[2]), 9);
    if (mode == QLatin1String("--resolve"))
        return realLookups();
    if (mode == QLatin1String("--rss") && argc > 2)
        return steadyRss(QString::fromLocal8Bit(argv[2]));
    const int repeats = 7;
    IcmpProber prober;

    PublicModule silent = stateFor(21);
    std::vector<double> parallel, sequential;
    for (int r = 0; r < repeats; ++r) {
        // The two ways take turns within each round, so that a change in the machine's load
        // touches both alike.
        parallel.push_back(timedPass(silent, prober));
        sequential.push_back(timedSequential(silent, prober));
    }
    PublicModule loop = stateFor(1);
    std::vector<double> loopback;
    // 200 rounds instead of 7, as a pass over answering points does not wait for any timeout and
    // single times scatter more.
    for (int r = 0; r < 200; ++r)
        loopback.push_back(timedPass(loop, prober));
    // The first point of each set stands for the rest: -1 for answered, 0 for silent. The figures
    // are still printed after the warning.
    if (loop.intPingResult[0] != -1 || silent.intPingResult[0] != 0)
        std::fprintf(stderr, "warning: the bench network does not behave as expected\n");

    SlowResolver resolver;
    const QStringList names{"a", "b", "c", "d"};
    std::vector<double> concurrent, oneByOne;
    for (int r = 0; r < repeats; ++r) {
        QElapsedTimer t;
        t.start();
        resolver.lookupAll(names);
        // Left in nanoseconds, because only the ratio of the two medians is printed.
        concurrent.push_back(double(t.nsecsElapsed()));
        t.restart();
        for (const QString &n : names)
            resolver.lookupOne(n);
        oneByOne.push_back(double(t.nsecsElapsed()));
    }

    const double p = median(parallel), s = median(sequential);
    std::printf("pass_silent6_ms: %.1f\n", p);
    std::printf("pass_silent6_sequential_ms: %.1f\n", s);
    // Sequential time over parallel time, so a value above 1 means the pass gains by probing its
    // points together.
    std::printf("pass_silent6_speedup: %.2f\n", s / p);
    std::printf("pass_loopback6_ms: %.3f\n", median(loopback));
    // A resolver in this process that sleeps 40 ms a name; bench/run's --resolve has the
    // figures over real look-ups.
    std::printf("resolve4_speedup: %.2f\n", median(oneByOne) / median(concurrent));
    return 0;
}
