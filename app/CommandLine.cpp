/*
 * Reads the command line in two stages, one on each side of the application object's construction.
 * handleEarlyOptions works on the raw argv and has to step over Qt's options together with their
 * values; checkRemainingArguments gets the list Qt has already shortened and rejects what is still
 * there. Both return -1 to go on, and the caller ends the process with any status of zero or more.
 * The deciding functions take their arguments and environment as parameters, so that the real
 * environment and the standard streams are reached only through those two entry points.
 */
#include "app/CommandLine.h"

#include "core/ExitStatus.h"
#include "core/Version.h"

#include <QCommandLineParser>

#include <cstdio>
#include <cstdlib>

namespace quorvel
{

namespace
{

// Qt's own options that take the next argument as their value (QGuiApplication, QApplication
// and the xcb platform plugin read them, with one dash or two).
bool takesQtValue(QString option)
{
    // Built once, on the first call. The names carry no dashes because the option is stripped
    // before the look-up.
    static const QStringList withValue{
        "platform",     "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
        "qwindowtitle", "qwindowicon",        "session",       "style",  "stylesheet",
        "display",      "geometry",           "title",         "name",   "visual"};
    // Two dashes are tested first, since "--style" also starts with one. "-style=x" becomes
    // "style=x", which is not in the list, so the argument after it is not skipped: the value is
    // already attached.
    if (option.startsWith(QLatin1String("--")))
        option.remove(0, 2);
    else if (option.startsWith(u'-'))
        option.remove(0, 1);
    else
        return false;
    return withValue.contains(option);
}

// An unset variable gives a null string, which japaneseMessages passes over like an empty one.
QString systemEnvironment(const char *name)
{
    return qEnvironmentVariable(name);
}

// The unknown option as the user wrote it (-foo, --foo or --foo=value).
QString spelled(const QStringList &arguments, const QString &name)
{
    // Starts at 1 because item 0 is the program.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        // The parser reports the bare name: "foo" for "--foo=3". Comparing with the dashes put
        // back finds the argument, and the whole of it is returned, value included.
        if (a == u'-' + name || a == QLatin1String("--") + name ||
            a.startsWith(QLatin1String("--") + name + u'=') || a.startsWith(u'-' + name + u'='))
            return a;
    }
    // Reached when the name stands in the list in none of the four forms.
    return QLatin1String("--") + name;
}

void print(FILE *stream, const QString &text)
{
    // The temporary UTF-8 bytes live until the end of the statement, which is long enough for
    // fputs.
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

} // namespace

// The first request found wins, so "-v -h" gives the version. Unknown arguments are passed over
// here and left to argumentsError.
EarlyAction earlyAction(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("--"))
            break;
        if (a == QLatin1String("-h") || a == QLatin1String("--help"))
            return EarlyAction::Help;
        if (a == QLatin1String("-v") || a == QLatin1String("--version"))
            return EarlyAction::Version;
        // The value must not be read as an option: in "quorvel -style --help", i goes from 1 to 3
        // and the result is Run. When the value is missing, i runs past the end and the loop stops
        // without reading there.
        if (takesQtValue(a))
            ++i;
    }
    return EarlyAction::Run;
}

bool japaneseMessages(const std::function<QString(const char *)> &environment)
{
    // The first non-empty variable decides alone: LC_ALL=C with LANG=ja_JP.UTF-8 gives English. A
    // variable set to an empty string counts as not set.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = environment(name);
        if (!value.isEmpty())
            return value.startsWith(QLatin1String("ja"));
    }
    return false;
}

QString versionLine()
{
    return QStringLiteral("Quorvel %1").arg(QLatin1String(versionText));
}

// A new option has to be added to both texts here, to earlyAction and to argumentsError.
QString usageText(bool japanese)
{
    if (japanese)
        return QStringLiteral(
            "使い方: quorvel [Qt のオプション]\n"
            "小さなオフィスのネットワークの接続状況を監視します。\n"
            "\n"
            "  -h, --help     この使い方を表示して終了します\n"
            "  -v, --version  バージョンを表示して終了します\n"
            "\n"
            "Qt 自身のオプション（-platform 名前、-display ディスプレイ、-style スタイル、\n"
            "-session ID など）は Qt が受け取ります。\n"
            "設定とログは作業フォルダー ${XDG_DATA_HOME:-~/.local/share}/quorvel に置きます。\n"
            "詳しくは man quorvel を参照してください。\n");
    return QStringLiteral(
        "Usage: quorvel [Qt options]\n"
        "Watches the connection state of a small office network.\n"
        "\n"
        "  -h, --help     print this usage and exit\n"
        "  -v, --version  print the version and exit\n"
        "\n"
        "Qt's own options (-platform NAME, -display DISPLAY, -style STYLE, -session ID, ...)\n"
        "are taken by Qt.\n"
        "Configuration and logs live in the working folder "
        "${XDG_DATA_HOME:-~/.local/share}/quorvel.\n"
        "See man quorvel for more.\n");
}

QString argumentsError(const QStringList &arguments, bool japanese)
{
    QCommandLineParser parser;
    // "-foo" is one unknown option, as Qt's own options are written, not -f -o -o.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Declared so that the parser knows the names; without this, one still in the list would be
    // told as unknown.
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    parser.addOption(
        QCommandLineOption(QStringList{QStringLiteral("v"), QStringLiteral("version")}));
    QString wrong;
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        // "--help=x" gets this far because earlyAction compares whole arguments. No name is
        // unknown then, and the wording comes from Qt.
        if (unknown.isEmpty()) // a value given to -h or -v
            return QStringLiteral("quorvel: %1\n").arg(parser.errorText());
        wrong = spelled(arguments, unknown.first());
        if (japanese)
            return QStringLiteral("quorvel: 不明なオプションです: %1\n"
                                  "使い方は quorvel --help で表示します。\n")
                .arg(wrong);
        return QStringLiteral("quorvel: unknown option '%1'\nTry 'quorvel --help'.\n").arg(wrong);
    }
    // Stray words are looked at only after the options: "quorvel foo --bar" complains about --bar.
    // Words after "--" count as positional, so "quorvel -- --help" is told as an unexpected
    // argument.
    if (!parser.positionalArguments().isEmpty()) {
        wrong = parser.positionalArguments().first();
        if (japanese)
            return QStringLiteral("quorvel: 引数は受け付けません: %1\n"
                                  "使い方は quorvel --help で表示します。\n")
                .arg(wrong);
        return QStringLiteral("quorvel: unexpected argument '%1'\nTry 'quorvel --help'.\n")
            .arg(wrong);
    }
    return {};
}

int handleEarlyOptions(int argc, char **argv)
{
    QStringList arguments;
    // Decoded by hand, as QApplication::arguments() is not available before the application object
    // exists.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    switch (earlyAction(arguments)) {
    case EarlyAction::Help:
        print(stdout, usageText(japaneseMessages(systemEnvironment)));
        return EXIT_SUCCESS;
    case EarlyAction::Version:
        print(stdout, versionLine() + u'\n');
        return EXIT_SUCCESS;
    case EarlyAction::Run:
        break;
    }
    return -1;
}

int checkRemainingArguments(const QStringList &arguments)
{
    const QString error = argumentsError(arguments, japaneseMessages(systemEnvironment));
    if (error.isEmpty())
        return -1;
    print(stderr, error);
    return ExitUsage;
}

} // namespace quorvel
