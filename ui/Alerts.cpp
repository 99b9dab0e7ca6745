#include "ui/Alerts.h"

#include "core/PublicModule.h"
#include "ui/Program.h"
#include "ui/TrayIcon.h"

namespace quorvel
{

Alerts::Alerts(Program &program) : m_program(program) {}

Alerts::~Alerts() = default;

void Alerts::start()
{
    if (FileResult r = LoadOptions(m_options); !r)
        m_program.report(Trouble::LoadOptions, r.error);
    putInForce();
}

void Alerts::putInForce()
{
    m_tracker.setDownAfter(m_options.downAfter);
    if (m_options.trayIcon && !m_tray) {
        m_tray = std::make_unique<TrayIcon>(m_program);
        m_tray->setCommandsEnabled(m_commandsEnabled);
        if (m_lastPass)
            m_tray->showPass(*m_lastPass);
    } else if (!m_options.trayIcon) {
        m_tray.reset();
    }
}

FileResult Alerts::apply(const Options &options)
{
    FileResult r = SaveOptions(options);
    if (!r)
        return r;
    m_options = options;
    putInForce();
    return r;
}

void Alerts::passDone(const PassReport &report, bool noIcmpSocket)
{
    PassObservation pass;
    pass.time = report.time;
    pass.noIcmpSocket = noIcmpSocket;
    for (const PointReport &p : report.points)
        if (p.point >= 0 && p.point < kPointCount)
            pass.points[size_t(p.point)] = {p.outcome, p.name, p.address};
    m_lastPass = pass;
    // A point given a new row while this pass was out starts from nothing, as if it had
    // not been in use.
    PassObservation counted = pass;
    for (int i = 0; i < kPointCount; ++i)
        if (m_oldRowsInFlight[size_t(i)])
            counted.points[size_t(i)].outcome = Outcome::NotInUse;
    m_oldRowsInFlight.reset();
    const QVector<StateChange> changes = m_tracker.pass(counted);
    if (!changes.isEmpty() && m_options.notify && m_notifier)
        m_notifier->notify(notificationFor(changes));
    if (m_tray)
        m_tray->showPass(pass);
}

void Alerts::rowsSaved(const PublicModule &before, const PublicModule &after)
{
    for (int i = 0; i < kPointCount; ++i) {
        const bool dhcp = after.intPoint[i][0] == 1;
        const bool same = before.strPoint[i][0] == after.strPoint[i][0] &&
                          before.intPoint[i][0] == after.intPoint[i][0] &&
                          (dhcp || before.strPoint[i][1] == after.strPoint[i][1]);
        if (!same) {
            m_tracker.reset(i);
            if (m_program.monitor().passRunning())
                m_oldRowsInFlight.set(size_t(i));
        }
    }
}

void Alerts::setCommandsEnabled(bool enabled)
{
    m_commandsEnabled = enabled;
    if (m_tray)
        m_tray->setCommandsEnabled(enabled);
}

} // namespace quorvel
