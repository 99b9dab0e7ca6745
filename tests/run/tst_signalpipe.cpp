#include "run/SignalPipe.h"

#include <QtTest>

#include <csignal>

using namespace quorvel;

class tst_SignalPipe : public QObject
{
    Q_OBJECT
private slots:
    void signalsToldFromTheEventLoop();
};

// Signals arrive in the handler at any moment; each is told once, in the event loop, none lost
// when several come before the loop runs, and SIGHUP is never taken for a request to end.
void tst_SignalPipe::signalsToldFromTheEventLoop()
{
    SignalPipe pipe(SignalPipe::HangUp::Reloads);
    QVERIFY(pipe.installed());
    QSignalSpy reloads(&pipe, &SignalPipe::reloadRequested);
    QSignalSpy ends(&pipe, &SignalPipe::endRequested);

    QCOMPARE(raise(SIGHUP), 0);
    QCOMPARE(raise(SIGHUP), 0);
    QCOMPARE(reloads.size(), 0); // not from inside the handler
    QTRY_COMPARE(reloads.size(), 2);
    QCOMPARE(ends.size(), 0);

    QCOMPARE(raise(SIGTERM), 0);
    QCOMPARE(raise(SIGINT), 0);
    QTRY_COMPARE(ends.size(), 2);
    QCOMPARE(reloads.size(), 2);

    // One pipe per process: a second one installs nothing.
    SignalPipe second(SignalPipe::HangUp::Reloads);
    QVERIFY(!second.installed());
}

QTEST_GUILESS_MAIN(tst_SignalPipe)
#include "tst_signalpipe.moc"
