// Quorvel: watches the connection state of a small office network.
#include "app/CommandLine.h"
#include "config/FolderLock.h"
#include "config/OptionsFile.h"
#include "config/Resolver.h"
#include "metrics/MetricsFeed.h"
#include "probe/IcmpProber.h"
#include "probe/PrivilegedStart.h"
#include "run/SignalPipe.h"
#include "core/EndWatchdog.h"
#include "core/Version.h"
#include "notify/DbusNotifier.h"
#include "notify/SessionBus.h"
#include "ui/Alerts.h"
#include "ui/Form.h"
#include "ui/Help.h"
#include "ui/MessageBoxes.h"
#include "ui/Program.h"
#include "ui/QtTexts.h"

#include <QApplication>
#include <QDir>
#include <QFile>

namespace
{

// Windows that place and centre themselves need X11 (also through XWayland).
void preferX11()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

} // namespace

int main(int argc, char **argv)
{
    // Before Qt reads any environment variable or loads any plugin.
    quorvel::privilegedStart(argc, argv);
    if (const int status = quorvel::handleEarlyOptions(argc, argv); status >= 0)
        return status;
    preferX11();
    quorvel::keepQtOffSilentBus();
    // The menus stay in the windows, whose stored sizes include them.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication app(argc, argv);
    if (const int status = quorvel::checkRemainingArguments(QApplication::arguments()); status >= 0)
        return status;
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(QString::fromLatin1(quorvel::versionText));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(quorvel::applicationId));
    QApplication::setQuitOnLastWindowClosed(false);
    quorvel::useJapaneseFonts();
    quorvel::useJapaneseQtTexts(app);

    quorvel::IcmpProber prober(quorvel::IcmpProber::SocketChoice::Auto);
    // Never deleted: a look-up abandoned at the end (a name server that does not answer)
    // may still run on its own thread while the program ends.
    static quorvel::SystemResolver *const abandonedLookups = new quorvel::SystemResolver;
    quorvel::SystemResolver &resolver = *abandonedLookups;
    quorvel::SystemClock clock;
    quorvel::QtMessageBoxes messages;
    quorvel::Services services{prober,
                               resolver,
                               clock,
                               messages,
                               quorvel::openInBrowser,
                               QDir::current().absoluteFilePath(quorvel::FolderLock::fileName())};
    quorvel::DbusNotifier notifier(quorvel::notificationBusAddress());
    quorvel::Program program(services);
    program.alerts().setNotifier(&notifier);
    // The bus once the first view and pass are there, off the window thread.
    QObject::connect(&program, &quorvel::Program::passRecorded, &notifier,
                     &quorvel::DbusNotifier::start, Qt::SingleShotConnection);
    QObject::connect(&program, &quorvel::Program::programFinished, &app,
                     [](int status) { QCoreApplication::exit(status); });

    // SIGTERM, SIGINT and the end of the desktop session run the close sequence; when the
    // window thread is too busy to take a signal, the watchdog ends the run between writes.
    quorvel::EndWatchdog::start(QFile::encodeName(services.lockPath).toStdString());
    quorvel::SignalPipe endSignals(quorvel::SignalPipe::HangUp::Default);
    QObject::connect(&endSignals, &quorvel::SignalPipe::endRequested, &program,
                     [&program] { program.run().terminateRequested(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &program,
                     [&program](QSessionManager &) { program.run().terminateRequested(); });

    quorvel::MetricsFeed metrics(program.monitor(), program.state(), program.options());
    program.start();
    if (program.run().finished())
        return program.run().exitStatus();
    // Metrics only when Options.ini names an address, and only once this program holds the
    // working folder; the メトリクス設定 dialog changes the address while the program runs.
    program.setMetricsListener([&metrics, &program](const QString &address, QString *error) {
        if (address.isEmpty()) {
            metrics.stop();
            return true;
        }
        const quorvel::Options &o = program.options().current();
        return metrics.listen(address, o.metricsAllow, o.webConfigFile, error);
    });
    program.startMetricsFromOptions();
    const int status = app.exec();
    // What this run told the desktop ends with it: no stale "down" after the program.
    notifier.closeShown();
    return status;
}
