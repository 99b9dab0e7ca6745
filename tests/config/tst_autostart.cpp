#include "config/Autostart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;

// The login item against a temporary XDG_CONFIG_HOME.
class TestAutostart : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void writtenAndRemoved();
    void entryIsValid();
    void exec_data();
    void exec();
    void launcher_data();
    void launcher();
    void failuresAreTold();

private:
    std::unique_ptr<QTemporaryDir> m_config;
    QString entryPath() const
    {
        return m_config->path() + "/autostart/org.quorvel.Quorvel.desktop";
    }
};

void TestAutostart::init()
{
    m_config = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
}

void TestAutostart::cleanup()
{
    m_config.reset();
    qunsetenv("XDG_CONFIG_HOME");
}

void TestAutostart::writtenAndRemoved()
{
    QCOMPARE(autostartPath(), entryPath());
    QVERIFY(!autostartEnabled());
    // The autostart folder does not exist yet: it is made.
    QVERIFY(enableAutostart("/usr/bin/quorvel"));
    QVERIFY(autostartEnabled());
    QFile f(entryPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    QVERIFY(lines.contains("[Desktop Entry]"));
    QVERIFY(lines.contains("Type=Application"));
    QVERIFY(lines.contains("Exec=/usr/bin/quorvel"));
    QVERIFY(lines.contains("Icon=org.quorvel.Quorvel"));
    // Written again over itself, with another launcher.
    QVERIFY(enableAutostart("/opt/q/bin/quorvel"));
    QFile again(entryPath());
    QVERIFY(again.open(QIODevice::ReadOnly));
    QVERIFY(again.readAll().contains("\nExec=/opt/q/bin/quorvel\n"));
    QCOMPARE(QDir(m_config->path() + "/autostart").entryList(QDir::Files | QDir::Hidden).size(), 1);

    QVERIFY(disableAutostart());
    QVERIFY(!autostartEnabled());
    QVERIFY(!QFile::exists(entryPath()));
    QVERIFY(QDir(m_config->path() + "/autostart").exists()); // the folder is the desktop's
    QVERIFY(disableAutostart());                             // nothing there: nothing to do
}

void TestAutostart::entryIsValid()
{
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed (desktop-file-utils)");
    for (const QString &launcher :
         {QStringLiteral("/usr/bin/quorvel"), QStringLiteral("/home/mika/my build/quorvel-launch"),
          QStringLiteral("/tmp/100%$x\\y/quorvel-launch")}) {
        QVERIFY(enableAutostart(launcher));
        QProcess p;
        p.start(validator, {entryPath()});
        QVERIFY(p.waitForFinished());
        QVERIFY2(p.exitCode() == 0 && p.readAllStandardOutput().isEmpty(),
                 qPrintable(launcher + ": " + p.readAllStandardOutput()));
    }
}

void TestAutostart::exec_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec"); // as written in the file
    QTest::newRow("plain") << "/usr/bin/quorvel"
                           << "/usr/bin/quorvel";
    QTest::newRow("space") << "/home/a b/quorvel-launch"
                           << "\"/home/a b/quorvel-launch\"";
    QTest::newRow("percent") << "/srv/100%/quorvel"
                             << "/srv/100%%/quorvel";
    QTest::newRow("dollar") << "/srv/$x/quorvel"
                            << "\"/srv/\\\\$x/quorvel\"";
    QTest::newRow("double quote") << "/srv/a\"b/quorvel"
                                  << "\"/srv/a\\\\\"b/quorvel\"";
    QTest::newRow("backslash") << "/srv/a\\b/quorvel"
                               << "\"/srv/a\\\\\\\\b/quorvel\"";
    QTest::newRow("Japanese") << "/home/ユーザー/quorvel"
                              << "/home/ユーザー/quorvel";
}

void TestAutostart::exec()
{
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QCOMPARE(desktopExec(program), exec);
}

void TestAutostart::launcher_data()
{
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("layout"); // a launcher made in the program's folder tree
    QTest::addColumn<QString>("expected");
    QTest::newRow("named by the launcher") << "/usr/bin/quorvel"
                                           << "build/quorvel-launch"
                                           << "/usr/bin/quorvel";
    QTest::newRow("relative name ignored") << "quorvel"
                                           << ""
                                           << "quorvel";
    QTest::newRow("build folder") << ""
                                  << "build/quorvel-launch"
                                  << "@/build/quorvel-launch";
    QTest::newRow("installed") << ""
                               << "bin/quorvel"
                               << "@/bin/quorvel";
    QTest::newRow("none found") << ""
                                << ""
                                << "quorvel";
}

void TestAutostart::launcher()
{
    QFETCH(QString, environment);
    QFETCH(QString, layout);
    QFETCH(QString, expected);
    QTemporaryDir tree;
    QString programDir = tree.path() + "/build";
    if (layout == "bin/quorvel")
        programDir = tree.path() + "/libexec/quorvel";
    QVERIFY(QDir().mkpath(programDir));
    if (!layout.isEmpty()) {
        QDir().mkpath(QFileInfo(tree.path() + '/' + layout).path());
        QFile f(tree.path() + '/' + layout);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }
    expected.replace('@', tree.path());
    QCOMPARE(launcherCommand(environment, programDir), expected);
}

void TestAutostart::failuresAreTold()
{
    // The autostart folder cannot be made: a file has its name.
    QFile blocker(m_config->path() + "/autostart");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FileResult r = enableAutostart("/usr/bin/quorvel");
    QVERIFY(!r);
    QVERIFY2(r.error.startsWith("ログイン時に起動するためのファイル「" + entryPath() +
                                "」を作成できません（"),
             qPrintable(r.error));
    QVERIFY(!autostartEnabled());
    QVERIFY(blocker.remove());

    // The entry cannot be removed: a folder with something in it has its name.
    QVERIFY(QDir().mkpath(entryPath() + "/inside"));
    r = disableAutostart();
    QVERIFY(!r);
    QVERIFY2(r.error.startsWith("ログイン時に起動するためのファイル「" + entryPath() +
                                "」を削除できません（"),
             qPrintable(r.error));
    QVERIFY(QDir(entryPath()).exists());
}

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
