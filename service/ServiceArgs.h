#pragma once

#include <QString>
#include <QStringList>

namespace quorvel
{

// The service's command line.
struct ServiceArgs {
    QString folder;  // --folder DIR; empty: the default working folder
    QString metrics; // --metrics ADDR:PORT; empty: from Options.ini, or none
    QString metricsAllow;  // --metrics-allow NETS; empty: from Options.ini, or any source
    QString webConfigFile; // --web.config.file FILE; empty: from Options.ini, or none
    bool checkConfig = false; // --check-config: the files checked, nothing monitored
    bool help = false;
    bool version = false;
};

// Reads the arguments after the program name; on failure the error says what is wrong.
bool parseServiceArgs(const QStringList &arguments, ServiceArgs &out, QString &error);

// ${XDG_DATA_HOME:-$HOME/.local/share}/quorvel, as the desktop program's launcher uses it;
// a relative XDG_DATA_HOME is passed over. Empty when neither gives a folder.
QString defaultWorkingFolder(const QString &xdgDataHome, const QString &home);

// The usage told by --help, in Japanese where the locale is Japanese (the first of LC_ALL,
// LC_MESSAGES and LANG that is set), as the desktop program's.
QString serviceUsage(bool japanese);
bool japaneseUsage(const char *lcAll, const char *lcMessages, const char *lang);

} // namespace quorvel
