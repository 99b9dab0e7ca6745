/*
 * Drives the real notifier against a private D-Bus daemon and a Python notification server, and
 * checks what arrives on the bus against what the notifier reports. A notification goes from
 * notify() over the bus to the script, which prints a line that the recorder parses; the outcome
 * comes back as an answered signal, and trouble as a line in the warnings list. Most tests share
 * one daemon, started before the first test, while those that stop or restart a bus start their
 * own. The recorder must be ready before the notifier connects wherever the test counts on the
 * server's capabilities being known.
 */
#include "notify/DbusNotifier.h"
#include "notify/SessionBus.h"

#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace quorvel;

namespace
{

// The last field selects the kind of event: true must arrive as urgency 2 and
// network.disconnected, false as urgency 1 and network.connected. deliversAndReplaces checks both.
const Notification kDown{"接続できない監視ポイントがあります",
                         "ルーター (192.168.0.1) に接続できません", true};
const Notification kBack{"監視ポイントに再接続しました",
                         "ルーター (192.168.0.1) に再接続しました（途切れていた時間 3分12秒）", false};

// The stand-in notification server, one JSON line per Notify call.
class Recorder
{
public:
    // Starts the script on the given bus and returns true only if its first line is "ready".
    // Callers wait for that before they send, so a missing server cannot be mistaken for a
    // notifier error.
    bool start(const QString &address, const QStringList &extra = {})
    {
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        QStringList{QStringLiteral(QUORVEL_RECORDER), address} + extra);
        if (!m_process.waitForStarted(10000))
            return false;
        // Data may come without a full line, so the wait repeats until a line is complete. It also
        // ends when the script dies; the read below then gives no "ready" and the start fails.
        while (m_process.state() == QProcess::Running && !m_process.canReadLine())
            m_process.waitForReadyRead(10000);
        return m_process.readLine().trimmed() == "ready";
    }
    // Waits after the kill so that the process is really gone when this returns. Tests rely on it:
    // the end of a recorder's scope takes the server off the bus.
    void stop()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    ~Recorder() { stop(); }
    // Takes in the complete lines that have arrived and returns everything collected since the
    // start, so it can be called again and again inside QTRY_COMPARE. It doesn't wait itself; the
    // event loop must run for more output to come.
    QList<QJsonObject> records()
    {
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            // The prefix is seven characters long, so "closed 41" yields the id 41. Other lines
            // are taken as JSON.
            if (line.startsWith("closed "))
                m_closed.append(line.mid(7).toInt());
            else
                m_records.append(QJsonDocument::fromJson(line).object());
        }
        return m_records;
    }
    // The ids given to CloseNotification, in order.
    QList<int> closed()
    {
        // Called only for its effect: it sorts pending lines into both lists, without which
        // m_closed would lag behind the script's output.
        records();
        return m_closed;
    }
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QList<QJsonObject> m_records;
    QList<int> m_closed;
};

} // namespace

// Fixture whose bus and folder last for the whole run, while the warnings and the named connection
// belong to one test, or one data row, and are reset around it.
class TestDbusNotifier : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void deliversAndReplaces();
    void burstWaitsForTheId();
    void noServerToldOnce();
    void hungServerHoldsNothing();
    void noBusToldOnce();
    void beforeTheBusOnlyTheNewest();
    void namesShownLiterally_data();
    void namesShownLiterally();
    void checkBus_data();
    void checkBus();
    void silentBusCostsOnlyNotifications();
    void busRestartedAtTheSameAddress();
    void closeShownAtTheEnd_data();
    void closeShownAtTheEnd();

private:
    // Hides QObject::connect inside this class, so a signal connection made here has to be written
    // with QObject:: in front.
    QDBusConnection connect();
    // A notifier on its own connection, once it has reached the bus and asked the server.
    std::unique_ptr<DbusNotifier> readyNotifier(int timeoutMs = 10000);
    // A second bus daemon, for the test to stop.
    bool startBus(QProcess &bus, const QString &socket, QString &address);

    // Holds the sockets, the copied configurations and the services folder. Declared before m_bus,
    // so it is destroyed after it.
    QTemporaryDir m_dir;
    QProcess m_bus;
    QString m_address;
    // Name of the connection the current test opened, or empty if it opened none by name;
    // cleanup() closes it.
    QString m_connectionName;
    // Never reset between tests: connectToBus hands back the existing connection when a name is
    // still in use, so each name must be new.
    int m_connections = 0;
    QStringList m_warnings;
    // Handed to the notifiers as their outlet for warnings, so a test can count how often trouble
    // was told. It captures the fixture, which outlives the notifiers made in the tests.
    std::function<void(const QString &)> m_warn = [this](const QString &l) {
        m_warnings.append(l);
    };
};

void TestDbusNotifier::initTestCase()
{
    // A skip in initTestCase skips the whole test class, so a machine without these tools reports
    // no failures.
    for (const char *tool : {"/usr/bin/dbus-daemon", "/usr/bin/python3"})
        if (!QFile::exists(QLatin1String(tool)))
            QSKIP(qPrintable(QStringLiteral("%1 is missing (scripts/deps.sh installs it)")
                                 .arg(QLatin1String(tool))));
    QVERIFY(m_dir.isValid());
    QVERIFY2(startBus(m_bus, m_dir.path() + "/bus", m_address),
             qPrintable(m_bus.readAllStandardError()));
}

void TestDbusNotifier::cleanupTestCase()
{
    m_bus.kill();
    m_bus.waitForFinished();
}

void TestDbusNotifier::init()
{
    m_warnings.clear();
}

void TestDbusNotifier::cleanup()
{
    // Tests that give the notifier an address instead of a connection leave the name empty, and
    // there is nothing to close here.
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    m_connectionName.clear();
}

QDBusConnection TestDbusNotifier::connect()
{
    m_connectionName = QStringLiteral("quorvel-test-%1").arg(++m_connections);
    return QDBusConnection::connectToBus(m_address, m_connectionName);
}

// Returns null when ready doesn't come within ten seconds, hence the QVERIFY after each call. The
// time limit given is the notifier's own; a hung server is tested with a short one.
std::unique_ptr<DbusNotifier> TestDbusNotifier::readyNotifier(int timeoutMs)
{
    auto notifier = std::make_unique<DbusNotifier>(connect(), m_warn, timeoutMs);
    QSignalSpy ready(notifier.get(), &DbusNotifier::ready);
    if (!ready.wait(10000))
        return nullptr;
    return notifier;
}

// A bus of the test's own: its configuration (beside an empty services folder) starts no
// service of the machine's, so an installed notification daemon never answers in its place.
bool TestDbusNotifier::startBus(QProcess &bus, const QString &socket, QString &address)
{
    // QFile::copy doesn't overwrite, so an old copy has to go first. busRestartedAtTheSameAddress
    // starts two daemons on one socket path and would fail at the second without this.
    const QString config = socket + QStringLiteral(".conf");
    QFile::remove(config);
    if (!QDir().mkpath(QFileInfo(socket).path() + QStringLiteral("/services"))
        || !QFile::copy(QStringLiteral(QUORVEL_PRIVATE_BUS_CONF), config))
        return false;
    // Without forking, the daemon stays the direct child, so kill() and processId() reach the
    // daemon itself. Its address is printed to standard output, which also tells that it is
    // listening.
    bus.start(QStringLiteral("/usr/bin/dbus-daemon"),
              {QStringLiteral("--config-file=%1").arg(config), QStringLiteral("--nofork"),
               QStringLiteral("--address=unix:path=%1").arg(socket),
               QStringLiteral("--print-address=1")});
    if (!bus.waitForStarted())
        return false;
    // Ends as well when the daemon exits early, for instance over a bad configuration; the address
    // is then empty and the check below returns false.
    while (bus.state() == QProcess::Running && !bus.canReadLine())
        bus.waitForReadyRead(10000);
    address = QString::fromUtf8(bus.readLine()).trimmed();
    return address.startsWith("unix:");
}

void TestDbusNotifier::deliversAndReplaces()
{
    Recorder recorder;
    QVERIFY(recorder.start(m_address));
    const auto owned = readyNotifier();
    QVERIFY(owned);
    DbusNotifier &notifier = *owned;
    QSignalSpy answered(&notifier, &DbusNotifier::answered);
    notifier.notify(kDown);
    QTRY_COMPARE(answered.count(), 1);
    QCOMPARE(answered.at(0).at(0).toBool(), true);
    // The recorder numbers its first notification 41. The notifier must remember that id, because
    // the next notification has to name it as the one to replace.
    QCOMPARE(notifier.lastId(), 41u);
    notifier.notify(kBack);
    QTRY_COMPARE(answered.count(), 2);

    const QList<QJsonObject> r = recorder.records();
    QCOMPARE(r.size(), 2);
    QCOMPARE(r[0]["app"].toString(), QStringLiteral("Quorvel"));
    QCOMPARE(r[0]["replaces"].toInt(), 0);
    QCOMPARE(r[0]["summary"].toString(), kDown.summary);
    QCOMPARE(r[0]["body"].toString(), kDown.body);
    QCOMPARE(r[0]["urgency"].toInt(), 2);
    QVERIFY(r[0]["urgency_is_byte"].toBool());
    QCOMPARE(r[0]["timeout"].toInt(), -1);
    QCOMPARE(r[0]["actions"].toArray().size(), 0);
    // Tied to the program's desktop entry and icon, with the kind of event.
    QCOMPARE(r[0]["desktop_entry"].toString(), QStringLiteral("org.quorvel.Quorvel"));
    QCOMPARE(r[0]["icon"].toString(), QStringLiteral("org.quorvel.Quorvel"));
    QCOMPARE(r[0]["category"].toString(), QStringLiteral("network.disconnected"));
    QCOMPARE(r[1]["category"].toString(), QStringLiteral("network.connected"));
    // Asked once, before the first notification.
    QCOMPARE(r[0]["asked"].toInt(), 1);
    QCOMPARE(r[1]["asked"].toInt(), 1);
    QCOMPARE(r[1]["replaces"].toInt(), 41);
    QCOMPARE(r[1]["summary"].toString(), kBack.summary);
    QCOMPARE(r[1]["body"].toString(), kBack.body);
    QCOMPARE(r[1]["urgency"].toInt(), 1);
    QVERIFY(m_warnings.isEmpty());
}

void TestDbusNotifier::burstWaitsForTheId()
{
    // Three passes' notifications before the server has answered the first: the middle one
    // is outdated, the last one replaces the first instead of standing beside it.
    Recorder recorder;
    QVERIFY(recorder.start(m_address));
    const auto owned = readyNotifier();
    QVERIFY(owned);
    DbusNotifier &notifier = *owned;
    QSignalSpy answered(&notifier, &DbusNotifier::answered);
    notifier.notify(kDown);
    notifier.notify(Notification{"middle", "middle", true});
    notifier.notify(kBack);
    QTRY_COMPARE(answered.count(), 2);
    // Leaves time for a wrongly sent middle notification to reach the recorder; two answers alone
    // would not rule out a third call.
    QTest::qWait(100);
    const QList<QJsonObject> r = recorder.records();
    QCOMPARE(r.size(), 2);
    QCOMPARE(r[0]["body"].toString(), kDown.body);
    QCOMPARE(r[1]["body"].toString(), kBack.body);
    QCOMPARE(r[1]["replaces"].toInt(), 41);
}

void TestDbusNotifier::noServerToldOnce()
{
    DbusNotifier notifier(connect(), m_warn);
    QSignalSpy answered(&notifier, &DbusNotifier::answered);
    // Each failed notification gets its own answer, but the three together only one warning.
    for (int i = 1; i <= 3; ++i) {
        notifier.notify(kDown);
        QTRY_COMPARE(answered.count(), i);
        QCOMPARE(answered.last().at(0).toBool(), false);
    }
    QCOMPARE(m_warnings.size(), 1);
    QVERIFY2(m_warnings[0].startsWith("quorvel: デスクトップ通知を表示できません") &&
                 m_warnings[0].contains("ServiceUnknown") && !m_warnings[0].contains('\n'),
             qPrintable(m_warnings[0]));

    // A server that appears later is used; when it goes, that is told once more.
    {
        Recorder recorder;
        QVERIFY(recorder.start(m_address));
        notifier.notify(kBack);
        QTRY_COMPARE(answered.count(), 4);
        QCOMPARE(answered.last().at(0).toBool(), true);
        QCOMPARE(recorder.records().size(), 1);
    }
    notifier.notify(kDown);
    QTRY_COMPARE(answered.count(), 5);
    notifier.notify(kDown);
    QTRY_COMPARE(answered.count(), 6);
    // The success in between made the trouble news again: the two failures after it add one
    // warning, not two, to the first.
    QCOMPARE(m_warnings.size(), 2);
}

void TestDbusNotifier::hungServerHoldsNothing()
{
    Recorder recorder;
    QVERIFY(recorder.start(m_address, {QStringLiteral("--silent")}));
    // 300 ms keeps the test short, since both notifications have to run into the time limit.
    const auto owned = readyNotifier(300);
    QVERIFY(owned);
    DbusNotifier &notifier = *owned;
    QSignalSpy answered(&notifier, &DbusNotifier::answered);
    notifier.notify(kDown);
    // Back from the call while the server has not answered.
    QVERIFY(notifier.waiting());
    QCOMPARE(answered.count(), 0);
    notifier.notify(kBack);
    // The second notification waits until the first has timed out, then is sent and times out too:
    // two answers, and one warning for both.
    QTRY_COMPARE(answered.count(), 2);
    QCOMPARE(answered.at(0).at(0).toBool(), false);
    QCOMPARE(m_warnings.size(), 1);
    QVERIFY2(m_warnings[0].contains("NoReply"), qPrintable(m_warnings[0]));
    QTRY_COMPARE(recorder.records().size(), 2);
}

void TestDbusNotifier::noBusToldOnce()
{
    // Set by hand because connect() would use the running bus; cleanup() needs the name to drop
    // this connection.
    m_connectionName = QStringLiteral("quorvel-test-nobus");
    DbusNotifier notifier(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=%1/none").arg(m_dir.path()),
                                      m_connectionName),
        m_warn);
    QSignalSpy answered(&notifier, &DbusNotifier::answered);
    notifier.notify(kDown);
    QTRY_COMPARE(answered.count(), 1);
    notifier.notify(kBack);
    // Compared without waiting: once the missing bus is known, the answer must come before
    // notify() returns.
    QCOMPARE(answered.count(), 2);
    QCOMPARE(m_warnings.size(), 1);
    QVERIFY2(m_warnings[0].contains("セッションバスに接続できません"), qPrintable(m_warnings[0]));
}

void TestDbusNotifier::beforeTheBusOnlyTheNewest()
{
    // Passes that end before the bus is reached: their newest notification goes, once.
    Recorder recorder;
    QVERIFY(recorder.start(m_address));
    // Given an address, the notifier doesn't connect until start(), so the first notification
    // below comes before any connection attempt.
    DbusNotifier notifier(m_address, m_warn);
    QSignalSpy answered(&notifier, &DbusNotifier::answered);
    notifier.notify(kDown);
    notifier.start();
    notifier.notify(Notification{"middle", "middle", true});
    notifier.notify(kBack);
    QTRY_COMPARE(answered.count(), 1);
    QTest::qWait(100);
    const QList<QJsonObject> r = recorder.records();
    QCOMPARE(r.size(), 1);
    QCOMPARE(r[0]["body"].toString(), kBack.body);
    QVERIFY(m_warnings.isEmpty());
}

void TestDbusNotifier::namesShownLiterally_data()
{
    QTest::addColumn<bool>("markup"); // the server lists body-markup
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("sent");
    // Has an ampersand, angle brackets, a real tag and a line break. A server with markup must get
    // the first three escaped, one without must get the text unchanged.
    const QString name = "R&D <2F> (127.0.0.2) に接続できません\n<b>pc02</b> に接続できません";
    QTest::newRow("markup server") << true << name
                                   << "R&amp;D &lt;2F&gt; (127.0.0.2) に接続できません\n"
                                      "&lt;b&gt;pc02&lt;/b&gt; に接続できません";
    QTest::newRow("plain server") << false << name << name;
}

void TestDbusNotifier::namesShownLiterally()
{
    QFETCH(bool, markup);
    QFETCH(QString, body);
    QFETCH(QString, sent);
    Recorder recorder;
    QVERIFY(recorder.start(m_address, markup ? QStringList{"--markup"} : QStringList{}));
    const auto notifier = readyNotifier();
    QVERIFY(notifier);
    QCOMPARE(notifier->bodyMarkup(), markup);
    QSignalSpy answered(notifier.get(), &DbusNotifier::answered);
    notifier->notify(Notification{kDown.summary, body, true});
    QTRY_COMPARE(answered.count(), 1);
    const QList<QJsonObject> r = recorder.records();
    QCOMPARE(r.size(), 1);
    QCOMPARE(r[0]["body"].toString(), sent);
    QCOMPARE(r[0]["summary"].toString(), kDown.summary);
}

void TestDbusNotifier::checkBus_data()
{
    QTest::addColumn<QString>("address"); // @ is the test's bus
    QTest::addColumn<int>("answer");
    QTest::newRow("running bus") << "@" << int(BusAnswer::Answers);
    QTest::newRow("escaped path") << "@escaped" << int(BusAnswer::Answers);
    QTest::newRow("second entry ignored") << "@;unix:path=/nonexistent/bus" << int(BusAnswer::Answers);
    QTest::newRow("no socket") << "unix:path=/nonexistent/bus" << int(BusAnswer::Missing);
    QTest::newRow("abstract, nobody there")
        << "unix:abstract=quorvel-test-nobody-listens" << int(BusAnswer::Missing);
    QTest::newRow("empty") << "" << int(BusAnswer::Missing);
    QTest::newRow("other transport") << "tcp:host=127.0.0.1,port=1" << int(BusAnswer::Answers);
}

void TestDbusNotifier::checkBus()
{
    QFETCH(QString, address);
    QFETCH(int, answer);
    // %62 is the escaped letter b, so a path ending in /bus becomes /%62us and must still lead to
    // the same socket.
    if (address == "@escaped")
        address = QString(m_address).replace("/bus", "/%62us");
    else
        address.replace('@', m_address);
    // Qualified because the test method of the same name hides the function.
    QCOMPARE(int(quorvel::checkBus(address, 2000)), answer);
}

void TestDbusNotifier::silentBusCostsOnlyNotifications()
{
    // A bus daemon stopped as by kill -STOP: the caller never waits for it, the trouble is
    // told once, and every notification until then is dropped at once.
    QProcess bus;
    QString address;
    QVERIFY(startBus(bus, m_dir.path() + "/stopped-bus", address));
    const auto pid = bus.processId();
    QVERIFY(::kill(pid, SIGSTOP) == 0);
    // Also runs when a QVERIFY leaves the function early, so no stopped daemon is left behind.
    // Made before the notifier, it runs after the notifier is destroyed.
    auto resume = qScopeGuard([&] {
        ::kill(pid, SIGCONT);
        bus.kill();
        bus.waitForFinished();
    });
    QCOMPARE(quorvel::checkBus(address, 300), BusAnswer::Silent);

    DbusNotifier notifier(address, m_warn);
    QSignalSpy ready(&notifier, &DbusNotifier::ready);
    QSignalSpy answered(&notifier, &DbusNotifier::answered);
    notifier.start();
    notifier.notify(kDown);
    // ready comes even though the bus never answers: it means that the attempt is settled, not
    // that it succeeded.
    QVERIFY(ready.wait(10000));
    QTRY_COMPARE(answered.count(), 1);
    QCOMPARE(answered.at(0).at(0).toBool(), false);
    notifier.notify(kBack);
    QCOMPARE(answered.count(), 2);
    QCOMPARE(m_warnings.size(), 1);
    QVERIFY2(m_warnings[0].contains("セッションバスが応答しません"), qPrintable(m_warnings[0]));
}

void TestDbusNotifier::busRestartedAtTheSameAddress()
{
    // The session bus ends with its notification server and is started again at the same
    // address, as a session manager does: the notifications after that get through.
    const QString socket = m_dir.path() + "/restarted-bus";
    // The printed address may carry the daemon's guid, which differs at each start. The plain path
    // fits both daemons.
    const QString address = "unix:path=" + socket;
    QProcess bus;
    QString printed;
    QVERIFY(startBus(bus, socket, printed));
    auto recorder = std::make_unique<Recorder>();
    QVERIFY(recorder->start(address));
    DbusNotifier notifier(address, m_warn);
    QSignalSpy answered(&notifier, &DbusNotifier::answered);
    notifier.start();
    notifier.notify(kDown);
    QTRY_COMPARE(answered.count(), 1);
    QVERIFY(answered.last().at(0).toBool());
    QCOMPARE(notifier.lastId(), 41u);

    recorder.reset();
    bus.kill();
    bus.waitForFinished();
    // A killed daemon leaves its socket file behind; without it the address leads nowhere until
    // the second start.
    QFile::remove(socket);
    // While the bus is gone: told once, nothing waits for it.
    notifier.notify(kBack);
    QTRY_COMPARE(answered.count(), 2);
    QCOMPARE(answered.last().at(0).toBool(), false);
    notifier.notify(kDown);
    QTRY_COMPARE(answered.count(), 3);
    QCOMPARE(m_warnings.size(), 1);

    QProcess again;
    QVERIFY(startBus(again, socket, printed));
    auto stop = qScopeGuard([&] {
        again.kill();
        again.waitForFinished();
    });
    Recorder second;
    QVERIFY(second.start(address));
    // The first change after that, and the ones after it, are shown.
    notifier.notify(kBack);
    QTRY_COMPARE(answered.count(), 4);
    QVERIFY(answered.last().at(0).toBool());
    notifier.notify(kDown);
    QTRY_COMPARE(answered.count(), 5);
    QVERIFY(answered.last().at(0).toBool());
    const QList<QJsonObject> r = second.records();
    QCOMPARE(r.size(), 2);
    QCOMPARE(r[0]["body"].toString(), kBack.body);
    // The old server's id means nothing here: a new notification, then replaced by its id.
    QCOMPARE(r[0]["replaces"].toInt(), 0);
    QCOMPARE(r[1]["replaces"].toInt(), r[0]["id"].toInt());
    QCOMPARE(m_warnings.size(), 1);
}

void TestDbusNotifier::closeShownAtTheEnd_data()
{
    QTest::addColumn<int>("shown"); // notifications before the end
    QTest::addColumn<bool>("inFlight"); // the end comes before the server answered the last
    QTest::newRow("none shown") << 0 << false;
    QTest::newRow("one shown") << 1 << false;
    QTest::newRow("replaced twice") << 3 << false;
    QTest::newRow("last one on its way") << 2 << true;
}

void TestDbusNotifier::closeShownAtTheEnd()
{
    QFETCH(int, shown);
    QFETCH(bool, inFlight);
    Recorder recorder;
    QVERIFY(recorder.start(m_address));
    const auto notifier = readyNotifier();
    QVERIFY(notifier);
    QSignalSpy answered(notifier.get(), &DbusNotifier::answered);
    for (int i = 0; i < shown; ++i) {
        notifier->notify(i % 2 ? kBack : kDown);
        // With two shown and inFlight set, the first answer is awaited (0 + 1 < 2) but not the
        // second, so closeShown() meets a call still open.
        if (!inFlight || i + 1 < shown)
            QTRY_COMPARE(answered.count(), i + 1);
    }
    notifier->closeShown();
    QTRY_COMPARE(recorder.records().size(), shown);
    // Replacements keep the id, so even three notifications lead to a single close of 41, and none
    // shown leads to no close at all.
    QTRY_COMPARE(recorder.closed(), shown ? QList<int>{41} : QList<int>{});
    QCOMPARE(notifier->lastId(), 0u);
    QVERIFY(m_warnings.isEmpty());
}

// Runs on QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestDbusNotifier)
#include "tst_dbusnotifier.moc"
