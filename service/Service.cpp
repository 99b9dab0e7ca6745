/*
 * Runs the monitor from the configuration files of the current folder and keeps settings, metrics
 * endpoint and files on disk in step while it runs. start() fills m_state, notes the bytes of both
 * files, opens the endpoint if one is asked for, and only then starts the passes. After that,
 * control comes in through reload(), through the save gate and through the monitor's trouble
 * signal. Both reload() and the gate go through reread(), which replaces m_state only when both
 * files load. The caller is expected to hold the folder lock from holdFolder() before start().
 */
#include "service/Service.h"

#include "config/OptionsFile.h"
#include "config/PointTableFile.h"
#include "config/SettingsFile.h"
#include "config/TextCodec.h"
#include "core/ExitStatus.h"
#include "metrics/ListenAddress.h"
#include "metrics/WebConfig.h"
#include "run/RunFolder.h"
#include "run/RunStart.h"
#include "service/Journal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorvel
{

namespace
{

// The raw content, used only to tell whether a file has changed. Reading ends one byte past the
// size limit, so a huge file is not pulled into memory. A file that cannot be opened gives the
// same empty result as an empty one.
QByteArray fileBytes(const QString &name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(kMaxConfigFileBytes + 1);
}

// The configuration names are relative to the current folder; messages give the full path so that
// the reader knows which folder is meant.
QString shown(const QString &name)
{
    return QDir::current().absoluteFilePath(name);
}

QString onOff(bool on, const char *yes, const char *no)
{
    return QString::fromUtf8(on ? yes : no);
}

} // namespace

// The monitor is built from m_state, and m_feed and m_logUpkeep from the monitor, so the
// declaration order of these members in the class must stay as it is.
Service::Service(Prober &prober, Resolver &resolver, const Clock &clock, BlockingWork work)
    : m_monitor(std::make_unique<Monitor>(m_state, prober, resolver, clock, work))
{
    // The gate is where edits made on disk are noticed: saveAllowed() may read the files again and
    // replace m_state before it answers.
    m_monitor->setSaveGate([this] { return saveAllowed(); });
    m_monitor->setProbeTroubleText([](const ProbeTrouble &t) {
        // The prober names the helper it tried; else the one beside this program.
        return serviceProbeTroubleMessage(
            t, QCoreApplication::applicationDirPath() + QStringLiteral("/quorvel-rawping"));
    });
    connect(m_monitor.get(), &Monitor::troubleRaised, this, &Service::tellTroubles);
}

// Stops the monitor while all members still exist, because its callbacks reach saveAllowed() and
// tellTroubles() on this object.
Service::~Service()
{
    m_monitor->stop();
    m_endpoint.reset();
}

// Looks for both files before loading either, so a missing one gets its own message. When the
// settings load and the point table then fails, the new settings are already in the target. That
// is why reread() passes a copy; start() can pass m_state itself because a failure ends it.
bool Service::readBoth(PublicModule &into, QString &error) const
{
    for (const QString &name : {kSettingsFileName, kPointTableFileName}) {
        if (!configFileExists(name)) {
            error = QStringLiteral("設定ファイル「%1」がありません。デスクトップ版の Quorvel で"
                                   "設定するか、このフォルダーに置いてください。")
                        .arg(shown(name));
            return false;
        }
    }
    if (FileResult r = LoadSettings(into, true); !r) {
        error = r.error;
        return false;
    }
    if (FileResult r = LoadPointTable(into, true); !r) {
        error = r.error;
        return false;
    }
    into.intConfigured = 1;
    return true;
}

// To be called right after a successful read. With m_tableToBe equal to m_knownTable, only one
// content of the point table counts as known until saveAllowed() next permits a save.
void Service::rememberFiles()
{
    m_knownTable = fileBytes(kPointTableFileName);
    m_knownSettings = fileBytes(kSettingsFileName);
    m_tableToBe = m_knownTable;
}

namespace
{

// Sums up the access rules for the log: which networks may read, then TLS and login. Without a web
// configuration the last two are both given as absent.
QString accessWords(const EndpointAccess &access)
{
    QStringList words;
    words << (access.allow.any() ? QStringLiteral("どのネットワークからも読めます")
                                 : QStringLiteral("読めるのは %1 から").arg(access.allow.text()));
    const bool tls = access.web && access.web->tls;
    const bool login = access.web && access.web->authentication();
    words << (tls ? QStringLiteral("TLS あり") : QStringLiteral("TLS なし"));
    words << (login ? QStringLiteral("ログインあり") : QStringLiteral("ログインなし"));
    return words.join(QStringLiteral("、"));
}

} // namespace

// Returns -1 once monitoring runs, otherwise the exit status. Unusable configuration files, source
// networks or web configuration end the start; an unreadable Options.ini or a listen address that
// fails is only warned about, and monitoring goes on.
int Service::start(const QString &metricsListen, const QString &metricsAllow,
                   const QString &webConfigFile)
{
    QString error;
    if (!readBoth(m_state, error)) {
        tell(Priority::Error, error + QStringLiteral("何も書き込まずに終了します。"));
        return ExitBadFile;
    }
    // Must come before startPasses(): saveAllowed() compares the disk with these bytes, and if
    // they were still empty the first save would look like an edit from outside.
    rememberFiles();
    // Comes after both files were read, so a start that ends with ExitBadFile does not touch the
    // log folder.
    makeLogFolder();

    if (const FileResult r = m_options.load(); !r)
        tell(Priority::Warning, r.error);
    m_feed.metrics().configRead(true, QDateTime::currentDateTime());
    // The argument is kept apart from the value in force, so that rereadOptions() can tell whether
    // a changed Listen= may take effect.
    m_metricsArgument = metricsListen;
    const QString listen =
        metricsListen.isEmpty() ? m_options.current().metricsListen : metricsListen;
    // Empty here means that neither the command line nor Options.ini names an address; the network
    // and web settings are then not examined at all.
    if (!listen.isEmpty()) {
        // Who may read the metrics is never guessed: what cannot be used ends the start.
        m_allowArgument = metricsAllow;
        const QString allow = metricsAllow.isEmpty() ? m_options.current().metricsAllow : metricsAllow;
        QString why;
        if (!parseSourceNetworks(allow, m_access.allow, &why)) {
            tell(Priority::Error, why + QStringLiteral("メトリクスを公開せずに終了します。"));
            return ExitUsage;
        }
        m_webConfigArgument = webConfigFile;
        m_webConfigFile =
            webConfigFile.isEmpty() ? m_options.current().webConfigFile : webConfigFile;
        if (!m_webConfigFile.isEmpty()) {
            m_access.web = WebConfig::load(m_webConfigFile, &why);
            if (!m_access.web) {
                tell(Priority::Error, why + QStringLiteral("メトリクスを公開せずに終了します。"));
                return ExitUsage;
            }
        }
        startMetrics(listen);
    }

    tell(Priority::Info, QStringLiteral("監視を始めます（フォルダー %1、間隔 %2 秒）。")
                             .arg(QDir::currentPath())
                             .arg(m_state.intInterval));
    // The last step, so the endpoint and the remembered files are in place before the first pass.
    startPasses(*m_monitor);
    return -1;
}

// Called once m_state holds the new interval, and only when it differs, so that other edits leave
// the running ticks alone.
void Service::applyInterval()
{
    m_monitor->startTicks();
}

// Expects m_endpoint to be empty, as it is in start() and after the reset in moveMetrics(). A text
// that does not parse and an endpoint that does not start then both show as a null m_endpoint,
// with the reason in error.
void Service::startMetrics(const QString &listen)
{
    ListenAddress address;
    QString error;
    if (parseListenAddress(listen, address, &error))
        m_endpoint = MetricsEndpoint::start(address, m_feed.metrics(), &error, m_access);
    if (!m_endpoint) {
        tell(Priority::Warning, error + QStringLiteral("メトリクスなしで監視を続けます。"));
        return;
    }
    // Set only on success, so it names an address that really worked and that moveMetrics() can
    // return to.
    m_metricsListen = listen;
    const bool tls = m_access.web && m_access.web->tls;
    tell(Priority::Info, QStringLiteral("メトリクスを %1://%2:%3/metrics で公開します（%4）。")
                             .arg(tls ? QStringLiteral("https") : QStringLiteral("http"),
                                  address.hostInUrl())
                             .arg(m_endpoint->port())
                             .arg(accessWords(m_access)));
    if (!address.loopback())
        tell(Priority::Warning,
             QStringLiteral("メトリクスはループバック以外のアドレス %1 で待ち受けます：地点の名前と"
                            "アドレスが%2見えます。")
                 .arg(address.hostInUrl(),
                      m_access.allow.any() ? QStringLiteral("そのネットワークのどこからでも")
                                           : QStringLiteral(" %1 から").arg(m_access.allow.text())));
}

// Loads into a local pointer first, so a bad file leaves the old configuration in m_access and in
// the endpoint. The new one is stored in m_access even without an endpoint, since startMetrics()
// passes m_access to the next one it starts.
bool Service::reloadWebConfig()
{
    if (m_webConfigFile.isEmpty())
        return true;
    QString why;
    std::shared_ptr<const WebConfig> web = WebConfig::load(m_webConfigFile, &why);
    if (!web) {
        tell(Priority::Error, why + QStringLiteral("これまでのウェブ設定で続けます。"));
        return false;
    }
    m_access.web = web;
    if (m_endpoint)
        m_endpoint->setWebConfig(web);
    tell(Priority::Notice, QStringLiteral("ウェブ設定ファイル「%1」を読み直しました（%2）。")
                               .arg(web->file, accessWords(m_access)));
    return true;
}

void Service::makeLogFolder()
{
    if (const QString trouble = prepareLogFolder(); !trouble.isEmpty())
        tell(Priority::Warning, trouble);
}

// The lock object is stored in the caller's pointer even when it is not held. A held lock can
// still carry a warning, which is told without changing the result of -1.
int Service::holdFolder(std::unique_ptr<FolderLock> &lock)
{
    lock = std::make_unique<FolderLock>(
        holdWorkingFolder(QDir::current().absoluteFilePath(FolderLock::fileName())));
    // Another program monitors the folder; or no lock of any kind could be had, so a second
    // program could not be kept out and this one does not monitor either: its own status, which
    // the units do not take as final, lets a unit try again.
    if (!lock->held()) {
        tell(Priority::Error, lock->explanation(QStringLiteral("quorvel-service"), true));
        return lock->state() == FolderLock::State::HeldByOther ? ExitFolderHeld : ExitNoLock;
    }
    if (!lock->warning().isEmpty())
        tell(Priority::Warning, QStringLiteral("quorvel-service: ") + lock->warning());
    return -1;
}

// The three results are kept in variables rather than joined with && so that one failure does not
// skip the other reads. rereadOptions() has to run before reloadWebConfig(), because it may change
// which web configuration file is in force.
bool Service::reload()
{
    const QString why = QStringLiteral("SIGHUP");
    const bool files = reread(why);
    const bool options = rereadOptions(why);
    // The web configuration file is read again even when it is unchanged: its certificate
    // may have been renewed in place.
    const bool web = reloadWebConfig();
    // reread() has already recorded its own result. If it succeeded but Options.ini or the web
    // configuration failed, a failure is recorded after that success; if it failed itself, the
    // failure is not recorded a second time.
    if (files && !(options && web))
        m_feed.metrics().configRead(false, {});
    return files && options && web;
}

// Puts changed keys of Options.ini in force, except where a command-line argument was given: each
// stored argument that is not empty keeps its key from taking effect.
bool Service::rereadOptions(const QString &why)
{
    // A copy, not a reference: the store's current options are replaced by the reload, and the old
    // values are compared with the new ones below.
    const Options before = m_options.current();
    if (const FileResult r = m_options.reload(); !r) {
        tell(Priority::Error, QStringLiteral("「%1」を読み直せません（%2）：").arg(kOptionsFileName, why) +
                                  r.error + QStringLiteral("これまでの設定で続けます。"));
        return false;
    }
    const Options &now = m_options.current();
    const QStringList changed = changes(before, now);
    if (changed.isEmpty())
        tell(Priority::Notice, QStringLiteral("「%1」を読み直しました（%2）。変更はありません。")
                                   .arg(kOptionsFileName, why));
    for (const QString &c : changed)
        tell(Priority::Notice,
             QStringLiteral("「%1」を読み直しました（%2）：").arg(kOptionsFileName, why) + c);
    // Source networks given only in Options.ini follow it: the endpoint starts again with them.
    if (m_allowArgument.isEmpty() && now.metricsAllow != before.metricsAllow) {
        // Parsed into a local, so that a bad Allow= leaves the networks in m_access as they were.
        SourceNetworks allow;
        QString why;
        if (!parseSourceNetworks(now.metricsAllow, allow, &why)) {
            tell(Priority::Error, why + QStringLiteral("これまでのネットワークで続けます。"));
        } else {
            m_access.allow = allow;
            // With the address unchanged, the endpoint is restarted where it is, because the
            // networks reach it only through startMetrics().
            if (m_endpoint && now.metricsListen == before.metricsListen)
                moveMetrics(m_metricsListen);
        }
    }
    // A web configuration file named only in Options.ini follows it (read just after this).
    if (m_webConfigArgument.isEmpty() && now.webConfigFile != before.webConfigFile) {
        m_webConfigFile = now.webConfigFile;
        if (m_webConfigFile.isEmpty()) {
            // An emptied name is dealt with here, since reloadWebConfig() returns at once when
            // there is no file and would leave the old TLS and login settings in place.
            m_access.web.reset();
            if (m_endpoint)
                m_endpoint->setWebConfig(nullptr);
            tell(Priority::Notice, QStringLiteral("メトリクスの TLS とログインをやめます。"));
        }
    }
    // DownAfter and KeepDays are read from the store at every pass.
    if (now.metricsListen != before.metricsListen) {
        if (!m_metricsArgument.isEmpty())
            tell(Priority::Notice,
                 QStringLiteral("メトリクスは --metrics で指定された %1 で公開を続けます"
                                "（[Metrics] Listen= は使いません）。")
                     .arg(m_metricsArgument));
        else
            moveMetrics(now.metricsListen);
    }
    return true;
}

// The endpoint to a new address; one that cannot be used leaves the endpoint where it was.
void Service::moveMetrics(const QString &listen)
{
    // An empty address switches the metrics off. Clearing m_metricsListen as well keeps a later
    // move from going back to an address that was given up.
    if (listen.isEmpty()) {
        if (m_endpoint)
            tell(Priority::Notice, QStringLiteral("メトリクスの公開をやめます。"));
        m_endpoint.reset();
        m_metricsListen.clear();
        return;
    }
    ListenAddress address;
    QString error;
    // Checked while the old endpoint still runs, so a mistyped address does not interrupt it.
    if (!parseListenAddress(listen, address, &error)) {
        tell(Priority::Warning, error + (m_endpoint ? QStringLiteral("これまでのアドレスで公開を続けます。")
                                                    : QStringLiteral("メトリクスなしで監視を続けます。")));
        return;
    }
    // The old endpoint may hold the port the new address asks for: it gives way first, and
    // comes back when the new one cannot be bound.
    const QString old = m_metricsListen;
    m_endpoint.reset();
    m_metricsListen.clear();
    startMetrics(listen);
    // Say the endpoint ran at A and B cannot be bound: m_metricsListen is empty at this point, and
    // startMetrics(A) sets it to A again on success. If A fails too, monitoring goes on without
    // metrics.
    if (!m_endpoint && !old.isEmpty()) {
        startMetrics(old);
        if (m_endpoint)
            tell(Priority::Notice, QStringLiteral("これまでのアドレス %1 で公開を続けます。").arg(old));
    }
}

// Reads both files into a copy and takes it over only when both are good. A failure leaves m_state
// alone and sets m_writesHeld, which makes saveAllowed() refuse until a later call succeeds.
bool Service::reread(const QString &why)
{
    PublicModule fresh = m_state;
    QString error;
    if (!readBoth(fresh, error)) {
        m_writesHeld = true;
        // saveAllowed() tries again at each save while writes are held, so the same error is told
        // once and not at each attempt. Success clears m_lastError, and the error would then be
        // told anew.
        if (error != m_lastError)
            tell(Priority::Error,
                 QStringLiteral("設定ファイルを読み直せません（%1）：").arg(why) + error +
                     QStringLiteral("これまでの設定で監視を続け、読み直せるまで「%1」には書き込み"
                                    "ません。")
                         .arg(kPointTableFileName));
        m_lastError = error;
        m_feed.metrics().configRead(false, {});
        return false;
    }
    m_lastError.clear();
    m_writesHeld = false;
    m_feed.metrics().configRead(true, QDateTime::currentDateTime());
    // The differences and the old interval have to be taken before the assignment overwrites
    // m_state.
    const QStringList changed = changes(m_state, fresh);
    const int16_t interval = m_state.intInterval;
    m_state = fresh;
    // The bytes now on disk become the known ones; otherwise the next save would take this same
    // edit for a new one and be refused again.
    rememberFiles();
    if (changed.isEmpty())
        tell(Priority::Notice,
             QStringLiteral("設定ファイルを読み直しました（%1）。変更はありません。").arg(why));
    for (const QString &c : changed)
        tell(Priority::Notice, QStringLiteral("設定ファイルを読み直しました（%1）：").arg(why) + c);
    if (m_state.intInterval != interval)
        applyInterval();
    return true;
}

// Decides whether the point table may be written now. The disk may hold the table as last seen or
// as the last permitted save would leave it, so a save that did not happen is not mistaken for an
// edit. Example: the table read is A and a save of B is permitted. Next time A or B passes, while
// any other content is read in and the save refused.
bool Service::saveAllowed()
{
    // Held after a failed re-read: each save asked for tries the files again first.
    if (m_writesHeld) {
        reread(QStringLiteral("書き込みの前"));
        return false; // a good re-read has just put the file's own rows in force
    }
    const QByteArray table = fileBytes(kPointTableFileName);
    const bool tableOurs = table == m_knownTable || table == m_tableToBe;
    // The settings file has only one accepted content, as no save is expected to change it.
    if (!tableOurs || fileBytes(kSettingsFileName) != m_knownSettings) {
        // Edited on disk since it was read: the edit is read, never overwritten.
        reread(QStringLiteral("ファイルが書き換えられたため"));
        return false;
    }
    m_knownTable = table;
    // This text must match the bytes the save writes, or the next call would take the service's
    // own save for an edit from outside.
    m_tableToBe = encodeConfigText(formatPointTable(m_state));
    return true;
}

// Ticks are stopped before the monitor, so no tick can start a pass in between. The signal comes
// last, after the closing message is written.
void Service::terminate()
{
    m_monitor->stopTicks();
    m_monitor->stop();
    tell(Priority::Info, QStringLiteral("終了します。"));
    emit finished(ExitOk);
}

// Empties the whole queue, so several troubles behind one signal are all told, in the order the
// queue gives them.
void Service::tellTroubles()
{
    Troubles &t = m_monitor->troubles();
    while (t.pending())
        tell(Priority::Warning, t.takeNext().text);
}

QStringList Service::changes(const Options &a, const Options &b)
{
    QStringList out;
    auto address = [](const QString &listen) {
        return listen.isEmpty() ? QStringLiteral("なし") : listen;
    };
    // Zero days means that logs are kept without limit, so a change from 0 to 30 reads 「すべて → 30
    // 日」.
    auto days = [](int keep) {
        return keep == 0 ? QStringLiteral("すべて") : QStringLiteral("%1 日").arg(keep);
    };
    if (a.metricsListen != b.metricsListen)
        out << QStringLiteral("メトリクスの公開先 %1 → %2")
                   .arg(address(a.metricsListen), address(b.metricsListen));
    if (a.keepDays != b.keepDays)
        out << QStringLiteral("ログの保存期間 %1 → %2").arg(days(a.keepDays), days(b.keepDays));
    if (a.downAfter != b.downAfter)
        out << QStringLiteral("接続が切れたとみなす応答なしの回数 %1 回 → %2 回").arg(a.downAfter).arg(b.downAfter);
    return out;
}

// Compares field by field and gives the phrases in a fixed order, the point rows last; an empty
// list means that no compared field differs.
QStringList Service::changes(const PublicModule &a, const PublicModule &b)
{
    QStringList out;
    if (a.intInterval != b.intInterval)
        out << QStringLiteral("監視間隔 %1 秒 → %2 秒").arg(a.intInterval).arg(b.intInterval);
    // The flags differ in sense: for DHCP, router and printer 0 means present, while for logging 1
    // means on.
    if (a.intDHCP != b.intDHCP)
        out << QStringLiteral("DHCP %1 → %2")
                   .arg(onOff(a.intDHCP == 0, "あり", "なし"), onOff(b.intDHCP == 0, "あり", "なし"));
    // Only "equal to 1" counts, so a change between two other values is not reported: both mean no
    // logging.
    if ((a.intLogging == 1) != (b.intLogging == 1))
        out << QStringLiteral("ログ %1 → %2")
                   .arg(onOff(a.intLogging == 1, "記録する", "記録しない"),
                        onOff(b.intLogging == 1, "記録する", "記録しない"));
    if (a.intTTL != b.intTTL)
        out << QStringLiteral("TTL %1 → %2").arg(a.intTTL).arg(b.intTTL);
    if (a.intViewMode != b.intViewMode)
        out << QStringLiteral("表示モード %1 → %2").arg(a.intViewMode).arg(b.intViewMode);
    // These three are given together in one phrase, even if only one of them changed.
    if (a.vntTermCount != b.vntTermCount || a.vntRouter != b.vntRouter ||
        a.vntPrinter != b.vntPrinter)
        out << QStringLiteral("ネットワーク環境（端末 %1 台、ルーター%2、プリンター%3）→（端末 %4 "
                              "台、ルーター%5、プリンター%6）")
                   .arg(a.vntTermCount)
                   .arg(onOff(a.vntRouter == 0, "あり", "なし"), onOff(a.vntPrinter == 0, "あり", "なし"))
                   .arg(b.vntTermCount)
                   .arg(onOff(b.vntRouter == 0, "あり", "なし"), onOff(b.vntPrinter == 0, "あり", "なし"));
    for (int i = 0; i < kPointCount; ++i) {
        // Passing several strings to one arg() call fills them in a single pass, so a point name
        // that contains "%2" is shown as written and not taken for a placeholder.
        auto row = [i](const PublicModule &s) {
            return QStringLiteral("「%1」「%2」%3")
                .arg(s.strPoint[i][0], s.strPoint[i][1],
                     s.intPoint[i][0] == 1 ? QStringLiteral("（DHCP）") : QString());
        };
        if (a.strPoint[i][0] != b.strPoint[i][0] || a.strPoint[i][1] != b.strPoint[i][1] ||
            a.intPoint[i][0] != b.intPoint[i][0] || a.intPoint[i][1] != b.intPoint[i][1])
            out << QStringLiteral("地点 %1（%2）%3 → %4")
                       .arg(i)
                       .arg(roleCaption(i), row(a), row(b));
    }
    return out;
}

} // namespace quorvel
