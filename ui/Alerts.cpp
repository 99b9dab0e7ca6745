#include "ui/Alerts.h"

#include "ui/TrayIcon.h"
#include "ui/ViewControl.h"

namespace quorvel
{

Alerts::Alerts(ViewControl &program) : m_program(program) {}

Alerts::~Alerts() = default;

void Alerts::start()
{
    if (FileResult r = LoadOptions(m_options); !r)
        m_program.report(Trouble::LoadOptions, r.error);
    putInForce();
}

void Alerts::putInForce()
{
    m_policy.setDownAfter(m_options.downAfter);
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

void Alerts::passDone(const PassReport &report)
{
    m_lastPass = report;
    const QVector<StateChange> changes = m_policy.pass(report);
    if (!changes.isEmpty() && m_options.notify && m_notifier)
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
