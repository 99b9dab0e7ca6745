// ui_stall_max_ms for bench/run: the longest lateness of a 1 ms watchdog timer on the window
// thread of the real program object, over two runs of 20 passes: six silent points
// (127.0.0.21-26, dropped by bench/run's namespace) whose names a resolver answers only after
// 2 s; and names that get a new address at every look-up, so that every pass rewrites the
// point table, on a slow disk whose flush of that file takes 150 ms.
#include "config/Resolver.h"
#include "probe/IcmpProber.h"
#include "ui/MessageBoxes.h"
#include "ui/Program.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <unistd.h>

// The slow disk: while it is on, flushing the point table takes 150 ms longer.
static std::atomic<bool> g_slowDisk{false};
static std::atomic<int> g_slowFlushes{0};
extern "C" int fdatasync(int fd)
{
    using Real = int (*)(int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fdatasync"));
    if (g_slowDisk) {
        char link[64], path[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, path, sizeof path - 1);
        if (n > 0 && (path[n] = 0, std::strstr(path, "Environment.ini")))
        {
            ++g_slowFlushes;
            usleep(150000);
        }
    }
    return real(fd);
}

using namespace quorvel;

namespace
{

// Counts the passes: each pass sends one batch.
class CountingProber : public Prober
{
public:
    QVector<ProbeVerdict> probeAll(const QVector<ProbeRequest> &requests) override
    {
        const QVector<ProbeVerdict> verdicts = m_inner.probeAll(requests);
        ++batches;
        return verdicts;
    }
    ProbeTrouble trouble() const override { return m_inner.trouble(); }
    ProbeRoute route() const override { return m_inner.route(); }
    std::atomic<int> batches{0};

private:
    IcmpProber m_inner;
};

// A name server that answers every name after 2 s.
class SlowResolver : public ConcurrentResolver
{
public:
    QStringList lookupOne(const QString &name) const override
    {
        QThread::msleep(2000);
        return {QStringLiteral("127.0.0.%1").arg(name.mid(1).toInt())};
    }
};

// A name server that answers at once, with another address at every look-up: every pass
// has a point table to write.
class FlippingResolver : public ConcurrentResolver
{
public:
    QStringList lookupOne(const QString &name) const override
    {
        const int base = (m_calls++ / 4) % 2 ? 30 : 40;
        return {QStringLiteral("127.0.0.%1").arg(base + name.mid(1).toInt() % 10)};
    }

private:
    mutable std::atomic<int> m_calls{0};
};

class NoBoxes : public MessageBoxes
{
public:
    MsgAnswer show(QWidget *, const QString &text, const QString &, MsgButtons, MsgIcon) override
    {
        std::fprintf(stderr, "box: %s\n", qPrintable(text));
        return MsgAnswer::Ok;
    }
    void post(QWidget *, const QString &text, const QString &, MsgIcon) override
    {
        std::fprintf(stderr, "box: %s\n", qPrintable(text));
    }
};

// The longest lateness of a 1 ms timer while the event loop runs: for a fixed time, or
// until done() says so.
double watchdogMax(QApplication &app, int milliseconds, const std::function<void()> &begin,
                   const std::function<bool()> &done = {})
{
    QElapsedTimer since;
    qint64 last = -1, worst = 0;
    QTimer watchdog;
    watchdog.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        const qint64 now = since.nsecsElapsed();
        if (last >= 0)
            worst = qMax(worst, now - last - 1000000);
        last = now;
        // Measured while the program monitors: quit() closes the windows, and the close
        // sequence writes the files on this thread, as it should at the end of a run.
        if ((milliseconds >= 0 && now >= milliseconds * 1000000LL) || (done && done())) {
            watchdog.stop();
            app.quit();
        }
    });
    QTimer::singleShot(0, [&] {
        since.start();
        watchdog.start(1);
        begin();
    });
    app.exec();
    return double(worst) / 1e6;
}

// One run of the program object in a folder of its own until 20 passes are done.
double stallRun(QApplication &app, Resolver &resolver)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QDir().mkdir(QStringLiteral("LOG"));
    // DHCP in use; points 2 to 5 are looked up by name (h23 -> 127.0.0.23 ...). Interval 60:
    // the bench ticks itself, four times a second.
    QFile table(QStringLiteral("Environment.ini")), settings(QStringLiteral("Quorvel.ini"));
    if (!table.open(QIODevice::WriteOnly) || !settings.open(QIODevice::WriteOnly))
        return -1;
    table.write("\"a\",\"127.0.0.21\",0,0\r\n\"b\",\"127.0.0.22\",0,1\r\n"
                "\"h23\",\"127.0.0.23\",1,2\r\n\"h24\",\"127.0.0.24\",1,2\r\n"
                "\"h25\",\"127.0.0.25\",1,3\r\n\"h26\",\"127.0.0.26\",1,4\r\n");
    settings.write("60,0,2,0,0,0,0,128\r\n5055,4150,0,0\r\n3570,3660,0,0\r\n");
    table.close();
    settings.close();

    CountingProber prober;
    SystemClock clock;
    NoBoxes boxes;
    Services services{prober,
                      resolver,
                      clock,
                      boxes,
                      [](const QUrl &, std::function<void(bool)> done) { done(false); },
                      dir.filePath(QStringLiteral("quorvel.lock"))};
    Program program(services);
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        if (prober.batches < 20)
            program.monitor().tick();
    });
    const double worst = watchdogMax(
        app, -1,
        [&] {
            ticks.start(250);
            program.start();
        },
        [&] { return prober.batches >= 20; });
    QDir::setCurrent(QDir::tempPath());
    return worst;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The same watchdog for 2 s with the program idle first: the machine's own lateness.
    const double idle = watchdogMax(app, 2000, [] {});
    // Never deleted: look-ups may outlive the program object.
    static SlowResolver *const slow = new SlowResolver;
    static FlippingResolver *const flipping = new FlippingResolver;
    const double slowNames = stallRun(app, *slow);
    g_slowDisk = true;
    const double slowDisk = stallRun(app, *flipping);
    g_slowDisk = false;
    std::printf("ui_stall_max_ms: %.1f\n", qMax(slowNames, slowDisk));
    std::printf("ui_stall_slow_names_max_ms: %.1f\n", slowNames);
    std::printf("ui_stall_slow_disk_max_ms: %.1f\n", slowDisk);
    std::printf("ui_stall_slow_disk_writes: %d\n", g_slowFlushes.load());
    std::printf("ui_stall_idle_max_ms: %.1f\n", idle);
    return 0;
}
