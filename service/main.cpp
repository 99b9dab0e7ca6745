// quorvel-service: Quorvel's monitor without a desktop.
#include "config/FolderLock.h"
#include "config/Resolver.h"
#include "core/EndWatchdog.h"
#include "core/ExitStatus.h"
#include "core/Version.h"
#include "probe/IcmpProber.h"
#include "probe/Privilege.h"
#include "probe/PrivilegedStart.h"
#include "probe/RawPing.h"
#include "run/SignalPipe.h"
#include "service/ConfigCheck.h"
#include "service/Journal.h"
#include "service/Service.h"
#include "service/ServiceArgs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <memory>
#include <malloc.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace quorvel;

namespace
{

// Whether this system refuses ping sockets to this process's groups.
bool pingSocketsRefused()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        close(fd);
        return false;
    }
    return errno == EACCES || errno == EPERM;
}

// A service started holding cap_net_raw (the system unit's AmbientCapabilities=) where ping
// sockets are refused: the helper is started now, while the capability can still pass to it
// through the exec, since a moment later this process gives it up for good. The service
// itself never opens a raw socket.
std::unique_ptr<RawPingClient> startRawRouteEarly()
{
    if (!pingSocketsRefused() || !handsOnNetRaw())
        return nullptr;
    auto helper = std::make_unique<RawPingClient>();
    if (const int error = helper->startNow(); error != 0) {
        std::fprintf(stderr, "%squorvel-service: 生 ICMP の補助プログラム %s を起動できません（%s）。\n",
                     std::getenv("JOURNAL_STREAM") ? "<4>" : "", helper->helperPath().c_str(),
                     std::strerror(error));
        return nullptr;
    }
    return helper;
}

void print(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // Before Qt reads any environment variable: every privilege given up (the raw route,
    // where ping sockets are refused, is the helper's, started first when this process holds
    // the capability to hand on).
    std::unique_ptr<RawPingClient> earlyHelper;
    privilegedStart(argc, argv, [&earlyHelper] { earlyHelper = startRawRouteEarly(); });
    // Each thread (the metrics endpoint's, the look-ups') would get a malloc arena of its own;
    // two are plenty for a process that allocates little.
    mallopt(M_ARENA_MAX, 2);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-service"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(versionText));

    ServiceArgs args;
    QString error;
    if (!parseServiceArgs(QCoreApplication::arguments().mid(1), args, error)) {
        tell(Priority::Error, QStringLiteral("quorvel-service: ") + error +
                                  QStringLiteral(" --help で使い方を表示します。"));
        return ExitUsage;
    }
    if (args.help) {
        print(serviceUsage(japaneseUsage(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                         std::getenv("LANG"))));
        return ExitOk;
    }
    if (args.version) {
        print(QStringLiteral("quorvel-service %1\n").arg(QLatin1String(versionText)));
        return ExitOk;
    }

    QString folder = args.folder;
    if (folder.isEmpty())
        folder = defaultWorkingFolder(qEnvironmentVariable("XDG_DATA_HOME"),
                                      qEnvironmentVariable("HOME"));
    if (folder.isEmpty()) {
        tell(Priority::Error, QStringLiteral("quorvel-service: 作業フォルダーが決まりません（HOME も "
                                             "XDG_DATA_HOME もありません）。--folder で指定して"
                                             "ください。"));
        return ExitNoFolder;
    }
    if (!QDir(folder).exists() || !QDir::setCurrent(folder)) {
        tell(Priority::Error,
             QStringLiteral("quorvel-service: 作業フォルダー「%1」に入れません。デスクトップ版の "
                            "Quorvel で設定したフォルダーを --folder で指定してください。")
                 .arg(QDir(folder).absolutePath()));
        return ExitNoFolder;
    }

    // Only reads: no lock, so that it can run beside the program monitoring the folder.
    if (args.checkConfig) {
        const QList<ConfigProblem> problems = checkConfigFiles();
        for (const ConfigProblem &p : problems)
            print(formatProblem(folder, p) + u'\n');
        print(problems.isEmpty()
                  ? QStringLiteral("%1: 設定ファイルに問題はありません。\n").arg(folder)
                  : QStringLiteral("%1: 問題が %2 件あります。\n").arg(folder).arg(problems.size()));
        return problems.isEmpty() ? ExitOk : ExitBadFile;
    }

    // One program per working folder, the desktop program included.
    std::unique_ptr<FolderLock> lock;
    if (const int status = Service::holdFolder(lock); status >= 0)
        return status;

    IcmpProber prober(IcmpProber::SocketChoice::Auto);
    if (earlyHelper)
        prober.adoptHelper(std::move(earlyHelper));
    // Never deleted: a look-up abandoned at the end may still wait for a name server.
    static SystemResolver *const abandonedLookups = new SystemResolver;
    SystemClock clock;
    Service service(prober, *abandonedLookups, clock);
    QObject::connect(&service, &Service::finished, &app,
                     [](int status) { QCoreApplication::exit(status); });

    // SIGTERM and SIGINT end the run from the event loop; when the main thread is held up
    // (a write to a disk that hangs), the watchdog ends it between writes within a second.
    EndWatchdog::start(QFile::encodeName(lock->lockPath()).toStdString());
    SignalPipe signalPipe(SignalPipe::HangUp::Reloads);
    QObject::connect(&signalPipe, &SignalPipe::reloadRequested, &service,
                     [&service] { service.reload(); });
    QObject::connect(&signalPipe, &SignalPipe::endRequested, &service, &Service::terminate);

    if (const int status = service.start(args.metrics, args.metricsAllow, args.webConfigFile); status >= 0)
        return status;
    return app.exec();
}
