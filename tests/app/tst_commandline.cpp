/*
 * Checks the desktop program's command line: which arguments end it early, what it says about
 * arguments left over, which language it picks, and its version and usage texts. Apart from the
 * last, the tests are table-driven: a _data slot fills the rows and Qt Test runs the slot of the
 * same name once for each. Arguments and locale values are handed over as plain data, so neither
 * the real command line nor the machine's locale affects the results.
 */
#include "app/CommandLine.h"

#include <QHash>
#include <QTest>

using namespace quorvel;

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void earlyActions_data();
    void earlyActions();
    void remainingArguments_data();
    void remainingArguments();
    void messageLanguage_data();
    void messageLanguage();
    void texts();
};

void TestCommandLine::earlyActions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<EarlyAction>("action");
    QTest::newRow("nothing") << QStringList{} << EarlyAction::Run;
    QTest::newRow("--help") << QStringList{"--help"} << EarlyAction::Help;
    QTest::newRow("-h") << QStringList{"-h"} << EarlyAction::Help;
    QTest::newRow("--version") << QStringList{"--version"} << EarlyAction::Version;
    QTest::newRow("-v") << QStringList{"-v"} << EarlyAction::Version;
    // The order on the command line decides, not a ranking of the actions.
    QTest::newRow("first one wins") << QStringList{"--version", "--help"} << EarlyAction::Version;
    // The search has to go on past the option and its value "fusion" to reach -h.
    QTest::newRow("after a Qt option")
        << QStringList{"-style", "fusion", "-h"} << EarlyAction::Help;
    QTest::newRow("after a Qt option with two dashes")
        << QStringList{"--platform", "offscreen", "--version"} << EarlyAction::Version;
    // Here "--help" is the window title, so options that take a value must be known and their
    // value skipped.
    QTest::newRow("value of a Qt option") << QStringList{"-title", "--help"} << EarlyAction::Run;
    QTest::newRow("value of -session") << QStringList{"-session", "-v"} << EarlyAction::Run;
    // After "--" nothing counts as an option any more.
    QTest::newRow("after --") << QStringList{"--", "--help"} << EarlyAction::Run;
    // Only the whole word matches, not a beginning of it.
    QTest::newRow("longer word") << QStringList{"--helpme"} << EarlyAction::Run;
    // An unknown option does not stop the search; complaining about it is tested in
    // remainingArguments.
    QTest::newRow("unknown option first") << QStringList{"--bogus", "-v"} << EarlyAction::Version;
}

void TestCommandLine::earlyActions()
{
    QFETCH(QStringList, arguments);
    QFETCH(EarlyAction, action);
    // The rows leave out the program name, so it is put in front here, as in a real argument list.
    arguments.prepend(QStringLiteral("quorvel"));
    QCOMPARE(earlyAction(arguments), action);
}

void TestCommandLine::remainingArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("japanese");
    QTest::addColumn<QString>("error"); // empty: the program goes on
    QTest::newRow("nothing left") << QStringList{} << false << QString();
    QTest::newRow("long option") << QStringList{"--bogus"} << false
                                 << "quorvel: unknown option '--bogus'\nTry 'quorvel --help'.\n";
    // The word must come back whole, not split into single letters such as '-b'.
    QTest::newRow("one-dash word as written")
        << QStringList{"-bogus"} << false
        << "quorvel: unknown option '-bogus'\nTry 'quorvel --help'.\n";
    QTest::newRow("short option") << QStringList{"-x"} << false
                                  << "quorvel: unknown option '-x'\nTry 'quorvel --help'.\n";
    QTest::newRow("with a value") << QStringList{"--bogus=1"} << false
                                  << "quorvel: unknown option '--bogus=1'\nTry 'quorvel --help'.\n";
    // Just one complaint is made, about the first unknown option.
    QTest::newRow("the first of two") << QStringList{"--one", "--two"} << false
                                      << "quorvel: unknown option '--one'\nTry 'quorvel --help'.\n";
    QTest::newRow("an argument")
        << QStringList{"file.ini"} << false
        << "quorvel: unexpected argument 'file.ini'\nTry 'quorvel --help'.\n";
    QTest::newRow("in Japanese") << QStringList{"--bogus"} << true
                                 << "quorvel: 不明なオプションです: --bogus\n"
                                    "使い方は quorvel --help で表示します。\n";
    // The "--" itself is not reported; the word after it is, as an argument and not as an option.
    QTest::newRow("an argument in Japanese")
        << QStringList{"--", "x"} << true
        << "quorvel: 引数は受け付けません: x\n使い方は quorvel --help で表示します。\n";
}

void TestCommandLine::remainingArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, japanese);
    QFETCH(QString, error);
    // A full path, while the rows expect messages beginning with "quorvel:"; a message built from
    // the path as given would fail.
    arguments.prepend(QStringLiteral("/usr/libexec/quorvel/quorvel"));
    QCOMPARE(argumentsError(arguments, japanese), error);
}

void TestCommandLine::messageLanguage_data()
{
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lcMessages");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("japanese");
    // An empty string stands for a variable that is not set.
    QTest::newRow("nothing set") << ""
                                 << ""
                                 << "" << false;
    QTest::newRow("LANG Japanese") << ""
                                   << ""
                                   << "ja_JP.UTF-8" << true;
    QTest::newRow("LANG English") << ""
                                  << ""
                                  << "en_US.UTF-8" << false;
    // LANG=C is not consulted, since LC_MESSAGES already has a value.
    QTest::newRow("LC_MESSAGES before LANG") << ""
                                             << "ja_JP.UTF-8"
                                             << "C" << true;
    // LC_ALL settles it even when both others are Japanese.
    QTest::newRow("LC_ALL before both") << "C.UTF-8"
                                        << "ja_JP.UTF-8"
                                        << "ja_JP.UTF-8" << false;
    // The encoding after the dot makes no difference.
    QTest::newRow("LC_ALL Japanese") << "ja_JP.eucJP"
                                     << ""
                                     << "en_GB.UTF-8" << true;
}

void TestCommandLine::messageLanguage()
{
    QFETCH(QString, lcAll);
    QFETCH(QString, lcMessages);
    QFETCH(QString, lang);
    QFETCH(bool, japanese);
    // Stands in for the environment: the lambda below looks names up here, and a name not listed
    // gives an empty string.
    const QHash<QString, QString> env{
        {"LC_ALL", lcAll}, {"LC_MESSAGES", lcMessages}, {"LANG", lang}};
    QCOMPARE(japaneseMessages([&](const char *name) { return env.value(QLatin1String(name)); }),
             japanese);
}

void TestCommandLine::texts()
{
    // The version is spelled out, so this line has to change with each new version number.
    QCOMPARE(versionLine(), QStringLiteral("Quorvel 1.0.0"));
    // The option spellings must appear in both languages, so an option dropped from one
    // translation is noticed.
    for (bool japanese : {false, true}) {
        const QString usage = usageText(japanese);
        QVERIFY(usage.startsWith(japanese ? QStringLiteral("使い方: quorvel")
                                          : QStringLiteral("Usage: quorvel")));
        QVERIFY(usage.contains(QStringLiteral("-h, --help")));
        QVERIFY(usage.contains(QStringLiteral("-v, --version")));
        // Without the final newline the shell's prompt would follow on the last line.
        QVERIFY(usage.endsWith(u'\n'));
    }
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
