/*
 * Turns the service's argument list into a ServiceArgs and supplies what main needs around it: a
 * fallback working folder, the choice of language and the usage text. The functions keep no state
 * and read no environment variables themselves; the caller passes the values in, so each result
 * depends on the parameters alone. main parses first and looks at help and version only after
 * success, so a bad argument beside --help gives the error and not the usage. An empty field means
 * that the option was not given, and the parser keeps that meaning by refusing empty values.
 */
#include "service/ServiceArgs.h"

#include <QDir>

namespace quorvel
{

// Goes through the list once and stops at the first error, leaving in out whatever was read before
// it; error is written only on failure. The list must not hold the program name, which would be
// refused as an unknown argument.
bool parseServiceArgs(const QStringList &arguments, ServiceArgs &out, QString &error)
{
    out = ServiceArgs{};
    // One flag for each option with a value, so that a second mention is refused instead of
    // silently replacing the first. The plain switches have none and may be repeated.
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
        // Each row ties a spelling to its field and its flag. The rows must keep the same tuple
        // type, or the braced list no longer compiles.
        for (auto [option, target, seen] :
             {std::tuple{"--folder", &out.folder, &folderGiven},
              std::tuple{"--metrics", &out.metrics, &metricsGiven},
              std::tuple{"--metrics-allow", &out.metricsAllow, &allowGiven},
              std::tuple{"--web.config.file", &out.webConfigFile, &webGiven}}) {
            const QLatin1String o(option);
            // The word must end or go on with '=' after the name, so "--metrics-allow=::1" does
            // not match "--metrics". No two rows can match the same argument, hence no break.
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
        // Counts across both forms: "--folder a --folder=b" ends here.
        if (*given) {
            error = QStringLiteral("%1 が二度指定されています。").arg(name);
            return false;
        }
        *given = true;
        // In the separate form the next argument is the value whatever it looks like, and ++i
        // keeps the loop from reading it again. In the joined form only the first '=' divides:
        // "--folder=/a=b" gives "/a=b".
        if (a == name) {
            if (++i >= arguments.size()) {
                error = QStringLiteral("%1 の後に値がありません。").arg(name);
                return false;
            }
            *value = arguments[i];
        } else {
            *value = a.mid(name.size() + 1);
        }
        // Catches "--folder=" as well as an empty next argument, which would otherwise pass for an
        // option not given.
        if (value->isEmpty()) {
            error = QStringLiteral("%1 の値が空です。").arg(name);
            return false;
        }
    }
    return true;
}

// Only builds the path; whether the folder exists is for the caller to test. With "data" and
// "/home/u" the result is "/home/u/.local/share/quorvel".
QString defaultWorkingFolder(const QString &xdgDataHome, const QString &home)
{
    QString base;
    if (!xdgDataHome.isEmpty() && QDir::isAbsolutePath(xdgDataHome))
        base = xdgDataHome;
    else if (!home.isEmpty() && QDir::isAbsolutePath(home))
        base = home + QStringLiteral("/.local/share");
    else
        return {};
    // Tidies doubled slashes: "/data/" becomes "/data//quorvel" and then "/data/quorvel".
    return QDir::cleanPath(base + QStringLiteral("/quorvel"));
}

// Takes null for an unset variable, as getenv returns it, and treats an empty one alike.
bool japaneseUsage(const char *lcAll, const char *lcMessages, const char *lang)
{
    // The first value that is set decides alone: LC_ALL=C with LANG=ja_JP.UTF-8 gives English.
    for (const char *value : {lcAll, lcMessages, lang})
        if (value && *value)
            return QByteArray(value).startsWith("ja");
    return false;
}

// Both texts describe the same options, so a change to the parser's table or to one text needs the
// other changed too.
QString serviceUsage(bool japanese)
{
    if (japanese)
        return QStringLiteral(
            "使い方: quorvel-service [--folder フォルダー] [--metrics アドレス:ポート]\n"
            "        quorvel-service --check-config [--folder フォルダー]\n"
            "作業フォルダーに設定されたオフィスのネットワークを、デスクトップなしで監視します。\n"
            "デスクトップ版と同じ Environment.ini、Quorvel.ini と LOG/ を使います。\n"
            "\n"
            "  --folder フォルダー    作業フォルダー（既定: ${XDG_DATA_HOME:-~/.local/share}/quorvel）\n"
            "  --metrics アドレス:ポート\n"
            "                        Prometheus のメトリクスを http://アドレス:ポート/metrics で\n"
            "                        公開します。ポートだけなら 127.0.0.1、IPv6 は [::1]:ポート\n"
            "                        （既定: Options.ini の [Metrics] Listen=、なければ公開しない）\n"
            "  --metrics-allow ネットワーク\n"
            "                        接続してよい送信元のネットワーク（例: \"192.168.1.0/24, ::1\"）\n"
            "                        （既定: [Metrics] Allow=、なければ制限しない）\n"
            "  --web.config.file ファイル\n"
            "                        TLS とベーシック認証の設定（Prometheus のエクスポーターと同じ\n"
            "                        ウェブ設定ファイルの形式。既定: [Metrics] WebConfigFile=、\n"
            "                        なければ HTTP でログインなし）\n"
            "  --check-config        フォルダーの Environment.ini、Quorvel.ini、Options.ini を調べ、\n"
            "                        問題をすべて行番号とともに表示して終了します。問題がなければ\n"
            "                        ステータス 0、あれば 1（quorvel.ini(5) を参照）\n"
            "  --help                この使い方を表示して終了します\n"
            "  --version             バージョンを表示して終了します\n"
            "\n"
            "シグナル: SIGHUP で Environment.ini、Quorvel.ini、Options.ini とウェブ設定ファイルを\n"
            "読み直します。SIGTERM で終了します。\n"
            "終了ステータス: 0 終了、1 設定ファイルの誤り、2 使い方の誤り（使えないウェブ設定ファイル\n"
            "や送信元ネットワークも）、3 作業フォルダーがない、4 ほかのプログラムがフォルダーを監視中、\n"
            "5 フォルダーのロックがまったく得られない（監視しません。ユニットはあとで再び起動します）。\n");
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
