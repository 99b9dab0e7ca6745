#include "service/ServiceArgs.h"

#include <QDir>

namespace quorvel
{

bool parseServiceArgs(const QStringList &arguments, ServiceArgs &out, QString &error)
{
    out = ServiceArgs{};
    bool folderGiven = false, metricsGiven = false, allowGiven = false, webGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out.help = true;
            continue;
        }
        if (a == QLatin1String("--version")) {
            out.version = true;
            continue;
        }
        if (a == QLatin1String("--check-config")) {
            out.checkConfig = true;
            continue;
        }
        QString *value = nullptr;
        bool *given = nullptr;
        QString name;
        for (auto [option, target, seen] :
             {std::tuple{"--folder", &out.folder, &folderGiven},
              std::tuple{"--metrics", &out.metrics, &metricsGiven},
              std::tuple{"--metrics-allow", &out.metricsAllow, &allowGiven},
              std::tuple{"--web.config.file", &out.webConfigFile, &webGiven}}) {
            const QLatin1String o(option);
            if (a == o || a.startsWith(o + u'=')) {
                value = target;
                given = seen;
                name = o;
            }
        }
        if (!value) {
            error = QStringLiteral("不明な引数「%1」です。").arg(a);
            return false;
        }
        if (*given) {
            error = QStringLiteral("%1 が二度指定されています。").arg(name);
            return false;
        }
        *given = true;
        if (a == name) {
            if (++i >= arguments.size()) {
                error = QStringLiteral("%1 の後に値がありません。").arg(name);
                return false;
            }
            *value = arguments[i];
        } else {
            *value = a.mid(name.size() + 1);
        }
        if (value->isEmpty()) {
            error = QStringLiteral("%1 の値が空です。").arg(name);
            return false;
        }
    }
    return true;
}

QString defaultWorkingFolder(const QString &xdgDataHome, const QString &home)
{
    QString base;
    if (!xdgDataHome.isEmpty() && QDir::isAbsolutePath(xdgDataHome))
        base = xdgDataHome;
    else if (!home.isEmpty() && QDir::isAbsolutePath(home))
        base = home + QStringLiteral("/.local/share");
    else
        return {};
    return QDir::cleanPath(base + QStringLiteral("/quorvel"));
}

QString serviceUsage()
{
    return QStringLiteral(
        "Usage: quorvel-service [--folder DIR] [--metrics ADDR:PORT]\n"
        "       quorvel-service --check-config [--folder DIR]\n"
        "Monitors the office network configured in the working folder without a desktop:\n"
        "the same Environment.ini, Quorvel.ini and LOG/ as the desktop program.\n"
        "\n"
        "  --folder DIR          working folder (default ${XDG_DATA_HOME:-~/.local/share}/quorvel)\n"
        "  --metrics ADDR:PORT   serve Prometheus metrics at http://ADDR:PORT/metrics;\n"
        "                        a bare PORT means 127.0.0.1, [::1]:PORT is IPv6\n"
        "                        (default: [Metrics] Listen= in Options.ini, else none)\n"
        "  --metrics-allow NETS  only these source networks may connect, e.g.\n"
        "                        \"192.168.1.0/24, ::1\" (default: [Metrics] Allow=, else any)\n"
        "  --web.config.file FILE\n"
        "                        TLS and basic authentication in the web configuration\n"
        "                        format of Prometheus' exporters (default: [Metrics]\n"
        "                        WebConfigFile=, else plain HTTP without a login)\n"
        "  --check-config        check Environment.ini, Quorvel.ini and Options.ini in the\n"
        "                        folder, print every problem with its line and end:\n"
        "                        status 0 without problems, 1 with (see quorvel.ini(5))\n"
        "  --help                show this help and end\n"
        "  --version             show the version and end\n"
        "\n"
        "Signals: SIGHUP re-reads Environment.ini, Quorvel.ini, Options.ini and the web\n"
        "configuration file; SIGTERM ends.\n"
        "Exit status: 0 ended, 1 bad configuration file, 2 usage (also a web configuration\n"
        "file or source networks that cannot be used), 3 no working folder,\n"
        "4 the folder is monitored by another program, 5 no lock of any kind could be had on\n"
        "the folder (nothing monitored; a unit tries again later).\n");
}

} // namespace quorvel
