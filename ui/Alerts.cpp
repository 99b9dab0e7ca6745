/*
 * Feeds each finished pass to the alert policy, sends the resulting state changes to the notifier
 * and keeps the tray icon in line with the options. start() applies the options and does so again
 * on each change. The last report and the command state are kept so that a tray icon created later
 * starts up to date.
 */
#include "ui/Alerts.h"

#include "ui/TrayIcon.h"
#include "ui/ViewControl.h"

namespace quorvel
{

Alerts::Alerts(ViewControl &program, const OptionsStore &options)
    : m_program(program), m_options(options)
{
}

Alerts::~Alerts() = default;

void Alerts::start()
{
    connect(&m_options, &OptionsStore::changed, this, [this] { putInForce(); });
    putInForce();
}

void Alerts::putInForce()
{
    m_policy.setDownAfter(m_options.current().downAfter);
    if (m_options.current().trayIcon && !m_tray) {
        m_tray = std::make_unique<TrayIcon>(m_program);
        m_tray->setCommandsEnabled(m_commandsEnabled);
        if (m_lastPass)
            m_tray->showPass(*m_lastPass);
    } else if (!m_options.current().trayIcon) {
        m_tray.reset();
    }
}

void Alerts::passDone(const PassReport &report)
{
    m_lastPass = report;
    // The policy is given the pass even while notifications are off, so its view of the states
    // stays current.
    const QVector<StateChange> changes = m_policy.pass(report);
    if (!changes.isEmpty() && m_options.current().notify && m_notifier)
        m_notifier->notify(notificationFor(changes, m_policy.stillDown(report, changes)));
    if (m_tray)
        m_tray->showPass(report);
}

void Alerts::setCommandsEnabled(bool enabled)
{
    m_commandsEnabled = enabled;
    if (m_tray)
        m_tray->setCommandsEnabled(enabled);
}

} // namespace quorvel
