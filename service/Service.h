#pragma once

#include "config/FolderLock.h"
#include "config/OptionsFile.h"
#include "config/Resolver.h"
#include "core/Clock.h"
#include "core/Notifier.h"
#include "core/Prober.h"
#include "core/PublicModule.h"
#include "metrics/Metrics.h"
#include "metrics/MetricsEndpoint.h"
#include "metrics/MetricsFeed.h"
#include "monitor/Monitor.h"
#include "run/RunStart.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <memory>

namespace quorvel
{

// The monitor without a desktop, in the current folder (the working folder, its lock
// already held): the configuration the desktop program wrote, a pass at start and one per
// tick, the same daily log, and metrics when an address is given. Everything it has to say
// goes to standard error through tell() (Journal.h).
class Service : public QObject
{
    Q_OBJECT
public:
    Service(Prober &prober, Resolver &resolver, const Clock &clock,
            BlockingWork work = BlockingWork::WorkerThreads);
    ~Service() override;

    // One program per working folder (the current one), the desktop program included: the
    // lock is taken into lock and, held, what cut-short saves left is removed. -1 while held;
    // else why not is told and the exit status to end with is returned.
    static int holdFolder(std::unique_ptr<FolderLock> &lock);

    // Reads both configuration files and starts monitoring. A file that is missing or cannot
    // be used is told and nothing is written: the exit status is returned then, else -1.
    // metricsListen, metricsAllow, webConfigFile: --metrics, --metrics-allow and
    // --web.config.file; each empty takes its key of Options.ini's [Metrics]. Source networks
    // or a web configuration file that cannot be used end the start with ExitUsage.
    int start(const QString &metricsListen, const QString &metricsAllow = {},
              const QString &webConfigFile = {});
    // SIGHUP: both files and Options.ini read again; what changed and was put in force, or
    // what is wrong, is told. After a failed re-read the settings in force stay, and the point
    // table is not written until a re-read of both files succeeds.
    bool reload();
    // Reads the web configuration file in force again (reload() does, on SIGHUP): a good file takes over for
    // the connections from now on and is told; a bad one is told and the old one stays
    // (false). True without a file.
    bool reloadWebConfig();
    // SIGTERM: nothing more starts; a look-up still waiting for a name server is left behind.
    void terminate();

    const Metrics &metrics() const { return m_feed.metrics(); }

    PublicModule &state() { return m_state; }
    Monitor &monitor() { return *m_monitor; }
    // The port the metrics endpoint listens on; 0 without one.
    uint16_t metricsPort() const { return m_endpoint ? m_endpoint->port() : 0; }
    bool writesHeld() const { return m_writesHeld; }

    // What differs between two configurations, one Japanese phrase per difference.
    static QStringList changes(const PublicModule &before, const PublicModule &after);
    // The same for the settings of Options.ini that the service uses.
    static QStringList changes(const Options &before, const Options &after);
    const Options &options() const { return m_options.current(); }

signals:
    void finished(int status);

private:
    bool readBoth(PublicModule &into, QString &error) const;
    void rememberFiles();
    bool reread(const QString &why);
    bool saveAllowed();
    void startMetrics(const QString &listen);
    bool rereadOptions(const QString &why);
    void moveMetrics(const QString &listen);
    void makeLogFolder();
    void tellTroubles();
    void applyInterval();

    PublicModule m_state;
    std::unique_ptr<Monitor> m_monitor;
    QByteArray m_knownTable, m_knownSettings; // the files as last read
    QByteArray m_tableToBe;                   // the point table as last handed to a save
    bool m_writesHeld = false;
    QString m_lastError;
    OptionsStore m_options;
    MetricsFeed m_feed{*m_monitor, m_state, m_options}; // every pass into the metrics
    std::unique_ptr<MetricsEndpoint> m_endpoint;        // serves m_feed's metrics
    QString m_metricsArgument; // --metrics, which Options.ini's [Metrics] Listen= gives way to
    EndpointAccess m_access;   // who may read the metrics, and how
    QString m_allowArgument;   // --metrics-allow, which [Metrics] Allow= gives way to
    QString m_webConfigArgument; // --web.config.file, which [Metrics] WebConfigFile= gives way to
    QString m_webConfigFile;     // the web configuration file in force
    QString m_metricsListen;   // the address the endpoint was started at, as written
    DayFileUpkeep m_logUpkeep{*m_monitor, m_options};
};

} // namespace quorvel
