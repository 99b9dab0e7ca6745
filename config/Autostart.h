#pragma once

#include "config/ConfigFile.h"

#include <QString>

namespace quorvel
{

// The login item: a desktop entry in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart/<application id>.desktop, ~/.config when XDG_CONFIG_HOME is
// unset or relative) that starts the launcher at login. The file itself is the setting:
// nothing about it goes into the configuration files. It is written and removed under the
// rules of the configuration files: a link is followed only when the link, what it names
// and the folder are the user's.

QString autostartPath();
// On when the entry is there and a desktop would start it: not Hidden, not turned off with
// X-GNOME-Autostart-enabled=false (how desktops record "off"), its TryExec program present.
bool autostartEnabled();
bool entryStartsProgram(const QByteArray &entry);

// The command that starts the program in its working folder: the launcher named by
// QUORVEL_LAUNCHER (which the launcher sets), else a launcher found beside the program
// (the build folder) or in ../../bin (installed in libexec/quorvel/), else "quorvel".
QString launcherCommand(const QString &fromEnvironment, const QString &programDir);
QString launcherCommand();

// The Exec value for a program path, quoted and escaped as desktop entries want it.
QString desktopExec(const QString &program);
// A desktop entry's string value with its escapes.
QString desktopString(const QString &value);
QString autostartEntry(const QString &launcher);

// Writes (atomically) or removes the entry; failures carry a Japanese message.
FileResult enableAutostart(const QString &launcher);
FileResult disableAutostart();

} // namespace quorvel
