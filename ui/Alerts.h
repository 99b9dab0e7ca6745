#pragma once

#include "config/OptionsFile.h"
#include "core/Notifier.h"
#include "core/PassReport.h"
#include "monitor/AlertPolicy.h"

#include <QObject>

#include <memory>
#include <optional>

namespace quorvel
{

class TrayIcon;
class ViewControl;

// What the user is told beyond the windows: the desktop notifications the alert policy
// decides on, and the tray icon. It follows the settings of Options.ini that the store holds.
class Alerts : public QObject
{
    Q_OBJECT
public:
    Alerts(ViewControl &program, const OptionsStore &options);
    // Without a notifier no notifications are shown.
    void setNotifier(Notifier *notifier) { m_notifier = notifier; }
    ~Alerts() override;

    // Puts the settings in force, and from now on each change of them.
    void start();

    // A finished pass, whichever view it was shown in.
    void passDone(const PassReport &pass);
    AlertPolicy &policy() { return m_policy; }
    void setCommandsEnabled(bool enabled);

    TrayIcon *tray() const { return m_tray.get(); }

private:
    void putInForce();

    ViewControl &m_program;
    Notifier *m_notifier = nullptr;
    const OptionsStore &m_options;
    AlertPolicy m_policy;
    std::unique_ptr<TrayIcon> m_tray;
    std::optional<PassReport> m_lastPass;
    bool m_commandsEnabled = true;
};

} // namespace quorvel
