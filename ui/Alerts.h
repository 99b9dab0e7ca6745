#pragma once

#include "config/OptionsFile.h"
#include "core/Notifier.h"
#include "core/StateChanges.h"
#include "monitor/Monitor.h"

#include <QObject>

#include <bitset>
#include <memory>
#include <optional>

namespace quorvel
{

class Program;
class TrayIcon;

// What the user is told beyond the windows: desktop notifications when a point goes down or
// comes back, and the tray icon. Its settings are those of Options.ini.
class Alerts : public QObject
{
    Q_OBJECT
public:
    explicit Alerts(Program &program);
    // Without a notifier no notifications are shown.
    void setNotifier(Notifier *notifier) { m_notifier = notifier; }
    ~Alerts() override;

    // Reads Options.ini; a file that cannot be used is told and the defaults apply.
    void start();

    // A finished pass, whichever view it was shown in; noIcmpSocket: its probes could open
    // no ICMP socket at all.
    void passDone(const PassReport &pass, bool noIcmpSocket);
    // The user saved the point table in the point settings dialog: a point whose row is
    // new starts afresh. An address that name resolution rewrites is not a new row. A pass
    // still out then was sent to the old rows: it counts for nothing at those points.
    void rowsSaved(const PublicModule &before, const PublicModule &after);
    void setCommandsEnabled(bool enabled);

    const Options &options() const { return m_options; }
    // Saves the options and puts them into force; on failure nothing changes.
    FileResult apply(const Options &options);

    TrayIcon *tray() const { return m_tray.get(); }

private:
    void putInForce();

    Program &m_program;
    Notifier *m_notifier = nullptr;
    Options m_options;
    StateChangeTracker m_tracker;
    std::unique_ptr<TrayIcon> m_tray;
    std::optional<PassObservation> m_lastPass;
    std::bitset<kPointCount> m_oldRowsInFlight;
    bool m_commandsEnabled = true;
};

} // namespace quorvel
