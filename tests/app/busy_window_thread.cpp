// Test hook linked into a copy of the program: once the first view is up, the window thread
// becomes busy for good (an endless handler), so that nothing the event loop would do ever
// runs. QUORVEL_BUSY names a file written when the thread is busy; QUORVEL_BUSY_WRITING=1
// keeps it busy inside a write that must not be cut, which never ends either.
#include "core/EndWatchdog.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <optional>

namespace
{

std::atomic<unsigned> g_spins{0};

void becomeBusy()
{
    const QString marker = qEnvironmentVariable("QUORVEL_BUSY");
    if (marker.isEmpty())
        return;
    QTimer::singleShot(1000, qApp, [marker] {
        std::optional<quorvel::WriteInFlight> writing;
        if (qEnvironmentVariableIntValue("QUORVEL_BUSY_WRITING") == 1)
            writing.emplace();
        QFile f(marker);
        if (f.open(QIODevice::WriteOnly))
            f.write("busy\n");
        f.close();
        for (;;)
            g_spins.fetch_add(1, std::memory_order_relaxed);
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(becomeBusy)
