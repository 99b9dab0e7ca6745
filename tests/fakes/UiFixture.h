#pragma once

#include "FakeClock.h"
#include "FakeMessageBoxes.h"
#include "FakeProber.h"
#include "FakeResolver.h"
#include "FindControl.h"
#include "WorkDir.h"
#include "ui/Program.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

namespace quorvel
{

// Configuration files of a configured program; interval, view mode, DHCP and logging set.
inline QByteArray settingsFile(int interval = 5, int viewMode = 0, int terms = 2, int router = 0,
                               int printer = 0, int dhcp = 1, int logging = 1)
{
    return QStringLiteral("%1,%2,%3,%4,%5,%6,%7,128\r\n5055,4150,0,0\r\n3570,3660,0,0\r\n")
        .arg(interval)
        .arg(viewMode)
        .arg(terms)
        .arg(router)
        .arg(printer)
        .arg(dhcp)
        .arg(logging)
        .toUtf8();
}

inline QByteArray pointTableFile(const QStringList &devices = {"\"pc01\",\"127.0.0.2\",0,2",
                                                               "\"pc02\",\"127.0.0.3\",0,2",
                                                               "\"router\",\"127.0.0.4\",0,3",
                                                               "\"printer\",\"127.0.0.5\",0,4"})
{
    QByteArray b = "\"インターネット\",\"127.0.0.9\",0,0\r\n\"ループバック\",\"127.0.0.1\",0,1\r\n";
    for (const QString &d : devices)
        b += d.toUtf8() + "\r\n";
    return b;
}

// A program in a temporary working folder with fake prober, resolver, clock and boxes.
// Probes and look-ups run inline unless the test asks for worker threads.
struct UiFixture {
    explicit UiFixture(const QString &base) : dir(base) { init(); }
    explicit UiFixture(BlockingWork work) : work(work) { init(); }
    UiFixture() { init(); }
    // With the given boxes (the real ones) in place of the recording fakes.
    UiFixture(const QString &base, MessageBoxes &messages) : dir(base), messages(&messages)
    {
        init();
    }
    WorkDir dir;
    MessageBoxes *messages = nullptr;
    BlockingWork work = BlockingWork::Inline;
    FakeProber prober;
    FakeResolver resolver;
    FakeClock clock;
    FakeMessageBoxes boxes;
    QList<QUrl> opened;
    bool openResult = true;
    std::unique_ptr<Services> services;
    std::unique_ptr<Program> program;

    void init()
    {
        prober.answering = {"127.0.0.1", "127.0.0.2", "127.0.0.4"};
        services.reset(
            new Services{prober, resolver, clock, messages ? *messages : boxes,
                         [this](const QUrl &u, std::function<void(bool)> done) {
                             opened << u;
                             done(openResult);
                         },
                         lockFolder() + "/.quorvel.lock", work});
        program = std::make_unique<Program>(*services);
    }
    ~UiFixture()
    {
        program.reset();
        QFile::remove(services->lockPath);
        QDir().rmdir(lockFolder());
    }
    // The lock is taken on the folder that holds the lock file: a folder of this fixture's
    // own beside the working folder, so that the working folder holds only what the program
    // writes there.
    QString lockFolder() const
    {
        const QString folder = dir.path() + ".lock";
        QDir().mkpath(folder);
        return folder;
    }
    void writeConfig(const QByteArray &settings = settingsFile(),
                     const QByteArray &table = pointTableFile())
    {
        WorkDir::write("Quorvel.ini", settings);
        WorkDir::write("Environment.ini", table);
    }
    // DHCP in use and one terminal, pc01, looked up by name: every tick resolves and saves.
    void writeDhcpConfig()
    {
        writeConfig(
            settingsFile(5, 0, 2, 0, 0, 0),
            pointTableFile({"\"pc01\",\"127.0.0.2\",1,2", "\"b\",\"Not Monitoring\",0,2",
                            "\"r\",\"Not Monitoring\",0,3", "\"p\",\"Not Monitoring\",0,4"}));
        resolver.table.insert("pc01", {"127.0.0.2"});
    }
    // Lets queued work (deferred boxes, deletions, the end of the run) happen.
    static void settle()
    {
        for (int k = 0; k < 3; ++k) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

} // namespace quorvel
