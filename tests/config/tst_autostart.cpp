/*
 * Checks the login item: a desktop entry written to, read from and removed from the autostart
 * folder, with the quoting of its Exec line and the search for the launcher. The tested functions
 * find the folder through XDG_CONFIG_HOME, which init points to a new temporary folder before
 * every test and data row, so the real login items stay untouched. Files are made and read
 * directly as well as through the functions, so that writing and reading are checked apart from
 * each other. The link rows that need another user's files run only as root.
 */
#include "config/Autostart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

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
    void startsProgram_data();
    void startsProgram();
    void relativeConfigHomeIgnored();
    void links_data();
    void links();

private:
    // Held by pointer so that init can make a new folder each time; destroying the old one deletes
    // it with its contents.
    std::unique_ptr<QTemporaryDir> m_config;
    // An executable launcher, so that the entry's TryExec finds a program.
    QString launcherIn(const QString &dir) const
    {
        QDir().mkpath(dir);
        QFile f(dir + "/quorvel");
        // An empty file is enough, since the launcher only has to exist and be executable; nothing
        // here runs it.
        if (f.open(QIODevice::WriteOnly))
            f.setPermissions(f.permissions() | QFile::ExeOwner);
        return f.fileName();
    }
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
    // Also undoes the relative value that relativeConfigHomeIgnored sets.
    qunsetenv("XDG_CONFIG_HOME");
}

void TestAutostart::writtenAndRemoved()
{
    QCOMPARE(autostartPath(), entryPath());
    QVERIFY(!autostartEnabled());
    // The autostart folder does not exist yet: it is made.
    const QString launcher = launcherIn(m_config->path() + "/bin");
    QVERIFY(enableAutostart(launcher));
    QVERIFY(autostartEnabled());
    QFile f(entryPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Split into lines so that contains() compares whole lines and not parts of them.
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    QVERIFY(lines.contains("[Desktop Entry]"));
    QVERIFY(lines.contains("Type=Application"));
    // The path is expected without quotes, which holds while the temporary folder's name has no
    // blank or other character that needs them; exec() covers those.
    QVERIFY(lines.contains("Exec=" + launcher));
    QVERIFY(lines.contains("TryExec=" + launcher));
    QVERIFY(lines.contains("Icon=org.quorvel.Quorvel"));
    // Written again over itself, with another launcher; one that is gone starts nothing.
    QVERIFY(enableAutostart("/opt/q/bin/quorvel"));
    QFile again(entryPath());
    QVERIFY(again.open(QIODevice::ReadOnly));
    // The leading newline ties Exec to the start of a line, and the two keys must follow each
    // other directly.
    QVERIFY(again.readAll().contains("\nExec=/opt/q/bin/quorvel\nTryExec=/opt/q/bin/quorvel\n"));
    QVERIFY(!autostartEnabled());
    // Hidden files are listed too, so a temporary file left over from writing would raise the
    // count above one.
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
    // Besides a plain path there is one with a space and one with a percent sign, a dollar sign
    // and a single backslash, so the whole entry is validated with each kind of escaping.
    for (const QString &launcher :
         {QStringLiteral("/usr/bin/quorvel"), QStringLiteral("/home/mika/my build/quorvel-launch"),
          QStringLiteral("/tmp/100%$x\\y/quorvel-launch")}) {
        QVERIFY(enableAutostart(launcher));
        QProcess p;
        p.start(validator, {entryPath()});
        QVERIFY(p.waitForFinished());
        // Output alone is a failure, even with exit code 0, so the validator's warnings count too.
        QVERIFY2(p.exitCode() == 0 && p.readAllStandardOutput().isEmpty(),
                 qPrintable(launcher + ": " + p.readAllStandardOutput()));
    }
}

// Two layers of escaping meet here. The quoted Exec argument puts a backslash before a dollar
// sign, double quote or backslash; then the file's string format doubles every backslash. The C++
// literals double them once more.
void TestAutostart::exec_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec"); // as written in the file
    QTest::newRow("plain") << "/usr/bin/quorvel"
                           << "/usr/bin/quorvel";
    QTest::newRow("space") << "/home/a b/quorvel-launch"
                           << "\"/home/a b/quorvel-launch\"";
    // A single percent sign would start a field code such as %f, so it is doubled; it needs no
    // quotes.
    QTest::newRow("percent") << "/srv/100%/quorvel"
                             << "/srv/100%%/quorvel";
    // The dollar sign gets one backslash from the quoting, which becomes two in the file and four
    // in this literal.
    QTest::newRow("dollar") << "/srv/$x/quorvel"
                            << "\"/srv/\\\\$x/quorvel\"";
    QTest::newRow("double quote") << "/srv/a\"b/quorvel"
                                  << "\"/srv/a\\\\\"b/quorvel\"";
    // One backslash in the path becomes two by the quoting and four in the file, written as eight
    // here.
    QTest::newRow("backslash") << "/srv/a\\b/quorvel"
                               << "\"/srv/a\\\\\\\\b/quorvel\"";
    // Characters outside ASCII are written as they are, without quotes.
    QTest::newRow("Japanese") << "/home/ユーザー/quorvel"
                              << "/home/ユーザー/quorvel";
}

void TestAutostart::exec()
{
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QCOMPARE(desktopExec(program), exec);
}

// An "@" in the expected text stands for the temporary tree, whose path is known only when the
// test runs.
void TestAutostart::launcher_data()
{
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("layout"); // a launcher made in the program's folder tree
    QTest::addColumn<QString>("expected");
    // The absolute name from the environment wins although a launcher lies in the build folder.
    QTest::newRow("named by the launcher") << "/usr/bin/quorvel"
                                           << "build/quorvel-launch"
                                           << "/usr/bin/quorvel";
    QTest::newRow("relative name ignored") << "quorvel"
                                           << ""
                                           << "quorvel";
    QTest::newRow("build folder") << ""
                                  << "build/quorvel-launch"
                                  << "@/build/quorvel-launch";
    // The program is in libexec/quorvel, so its launcher is found two levels up, in bin.
    QTest::newRow("installed") << ""
                               << "bin/quorvel"
                               << "@/bin/quorvel";
    // With nothing to go by, the bare name is the answer.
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
    // The program's folder follows the layout: libexec/quorvel for the installed one, build for
    // the others, also when no launcher is made.
    QString programDir = tree.path() + "/build";
    if (layout == "bin/quorvel")
        programDir = tree.path() + "/libexec/quorvel";
    QVERIFY(QDir().mkpath(programDir));
    if (!layout.isEmpty()) {
        QDir().mkpath(QFileInfo(tree.path() + '/' + layout).path());
        QFile f(tree.path() + '/' + layout);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Made executable like a real launcher, since a file freshly written is not.
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }
    expected.replace('@', tree.path());
    QCOMPARE(launcherCommand(environment, programDir), expected);
}

void TestAutostart::failuresAreTold()
{
    // The autostart folder cannot be made: a file has its name.
    QFile blocker(m_config->path() + "/autostart");
    // A file in the folder's place makes the failure certain for root too, which missing
    // permissions would not.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FileResult r = enableAutostart("/usr/bin/quorvel");
    QVERIFY(!r);
    // Compared up to the opening bracket only; the reason that follows is left open.
    QVERIFY2(r.error.startsWith("ログイン時に起動するためのファイル「" + entryPath() +
                                "」を作成できません（"),
             qPrintable(r.error));
    QVERIFY(!autostartEnabled());
    // Has to go before the next part, which needs a real folder of this name.
    QVERIFY(blocker.remove());

    // The entry cannot be removed: a folder with something in it has its name.
    QVERIFY(QDir().mkpath(entryPath() + "/inside"));
    r = disableAutostart();
    QVERIFY(!r);
    QVERIFY2(r.error.startsWith("ログイン時に起動するためのファイル「" + entryPath() +
                                "」を削除できません（"),
             qPrintable(r.error));
    // The refused removal must leave what was there in place.
    QVERIFY(QDir(entryPath()).exists());
}

void TestAutostart::startsProgram_data()
{
    QTest::addColumn<QByteArray>("entry"); // @ stands for an executable launcher
    QTest::addColumn<bool>("starts");
    // Enough to start on its own: the other rows built on it add the one thing that may change the
    // answer.
    const QByteArray head = "[Desktop Entry]\nType=Application\nExec=@\n";
    QTest::newRow("plain") << head << true;
    QTest::newRow("TryExec present") << head + "TryExec=@\n" << true;
    // Exec still names a working launcher, yet a missing TryExec program turns the entry off.
    QTest::newRow("TryExec gone") << head + "TryExec=/nonexistent/quorvel\n" << false;
    QTest::newRow("TryExec not on PATH") << head + "TryExec=quorvel-not-installed\n" << false;
    // A name without a slash is looked up on PATH; sh is taken to be there.
    QTest::newRow("TryExec on PATH") << head + "TryExec=sh\n" << true;
    QTest::newRow("Hidden") << head + "Hidden=true\n" << false;
    QTest::newRow("Hidden false") << head + "Hidden=false\n" << true;
    // Blanks around the '=' and after the value do not count.
    QTest::newRow("Hidden with blanks") << head + "Hidden = true \n" << false;
    QTest::newRow("GNOME off") << head + "X-GNOME-Autostart-enabled=false\n" << false;
    QTest::newRow("GNOME on") << head + "X-GNOME-Autostart-enabled=true\n" << true;
    // Keys of other groups must not switch the entry off, so reading has to keep track of the
    // group.
    QTest::newRow("Hidden in another group")
        << head + "[Desktop Action x]\nHidden=true\nX-GNOME-Autostart-enabled=false\n" << true;
    QTest::newRow("comment") << head + "#Hidden=true\n" << true;
    // The carriage return must not become part of the value, or "true" would not be recognised.
    QTest::newRow("CRLF") << QByteArray(head + "Hidden=true\n").replace("\n", "\r\n") << false;
    // An Exec line outside the main group starts nothing.
    QTest::newRow("no main group") << QByteArray("[Other]\nExec=@\n") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestAutostart::startsProgram()
{
    QFETCH(QByteArray, entry);
    QFETCH(bool, starts);
    // Replaces every "@", so Exec and TryExec name the same executable file.
    entry.replace('@', QFile::encodeName(launcherIn(m_config->path() + "/bin")));
    QCOMPARE(entryStartsProgram(entry), starts);
    QVERIFY(QDir().mkpath(m_config->path() + "/autostart"));
    QFile f(entryPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(entry);
    f.close();
    // The same bytes read through the file must give the same answer as those handed over
    // directly.
    QCOMPARE(autostartEnabled(), starts);
}

void TestAutostart::relativeConfigHomeIgnored()
{
    const QByteArray home = qgetenv("HOME");
    // The fallback is .config below HOME, so HOME is moved into the temporary folder to keep the
    // real one out of the test.
    qputenv("HOME", QFile::encodeName(m_config->path()));
    qputenv("XDG_CONFIG_HOME", "relative/config");
    const QString expected = m_config->path() + "/.config/autostart/org.quorvel.Quorvel.desktop";
    // Results are collected first and compared only once HOME is restored: a failing QCOMPARE
    // returns at once and would leave the changed HOME to the tests that follow.
    const QString path = autostartPath();
    const bool written = bool(enableAutostart(launcherIn(m_config->path() + "/bin")));
    const bool enabled = autostartEnabled();
    qputenv("HOME", home);
    QCOMPARE(path, expected);
    QVERIFY(written);
    QVERIFY(enabled);
    QVERIFY(QFile::exists(expected));
    // Nothing may have been made below the current folder from the relative name.
    QVERIFY(!QFileInfo::exists(QDir::current().filePath("relative")));
}

void TestAutostart::links_data()
{
    QTest::addColumn<QString>("link");    // "file" or "folder": what the link stands for
    QTest::addColumn<bool>("foreign");    // what it names belongs to another user
    QTest::addColumn<QString>("refusal"); // empty: followed and written
    QTest::newRow("link to own file") << "file" << false << "";
    QTest::newRow("link to another user's file") << "file" << true << "ほかのユーザーのファイル";
    QTest::newRow("own linked folder") << "folder" << false << "";
    QTest::newRow("linked folder of another user") << "folder" << true << "ほかのユーザーのフォルダー";
}

void TestAutostart::links()
{
    QFETCH(QString, link);
    QFETCH(bool, foreign);
    QFETCH(QString, refusal);
    // Only root can give files to another user; the rows with own files run for everyone.
    if (foreign && geteuid() != 0)
        QSKIP("files of another user need root to make");
    // The other user's place, writable by everyone as an attacker would leave it.
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString target = elsewhere.path() + "/target";
    QVERIFY(QDir().mkpath(target));
    // Named like the entry, so that with a linked folder this file already lies where the entry
    // goes.
    QFile victim(target + "/org.quorvel.Quorvel.desktop");
    QVERIFY(victim.open(QIODevice::WriteOnly));
    victim.write("victim\n");
    victim.close();
    // Set explicitly because the umask limits the mode at creation. With everything writable, a
    // refusal must come from the owner and not from permissions.
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0777) == 0);
    QVERIFY(::chmod(QFile::encodeName(victim.fileName()).constData(), 0666) == 0);
    if (foreign) {
        const uid_t nobody = 65534;
        QVERIFY(::chown(QFile::encodeName(target).constData(), nobody, nobody) == 0);
        QVERIFY(::chown(QFile::encodeName(victim.fileName()).constData(), nobody, nobody) == 0);
    }
    if (link == "file") {
        if (foreign) // the folder is the attacker's too: only the file's owner is tested
            QVERIFY(::chown(QFile::encodeName(target).constData(), geteuid(), getegid()) == 0);
        // For a linked file the autostart folder is real and the user's own; in the other case the
        // folder itself is the link, so it must not exist beforehand.
        QVERIFY(QDir().mkpath(m_config->path() + "/autostart"));
        QVERIFY(QFile::link(victim.fileName(), entryPath()));
    } else {
        QVERIFY(QFile::link(target, m_config->path() + "/autostart"));
    }

    const FileResult written = enableAutostart(launcherIn(m_config->path() + "/bin"));
    QFile after(victim.fileName());
    QVERIFY(after.open(QIODevice::ReadOnly));
    // Read before anything is removed, to show whether the write went through the link.
    const QByteArray content = after.readAll();
    if (refusal.isEmpty()) {
        QVERIFY2(written, qPrintable(written.error));
        // The new text in the target itself proves that the link was followed and not replaced.
        QVERIFY(content.startsWith("[Desktop Entry]\n"));
        QVERIFY(autostartEnabled());
        QVERIFY(disableAutostart());
        QVERIFY(!autostartEnabled());
        // With a linked file only the link goes and its target stays; with a linked folder the
        // entry is the target file itself and is gone.
        QCOMPARE(QFileInfo::exists(victim.fileName()), link == "file");
        return;
    }
    QVERIFY(!written);
    // The message names the path in the user's own configuration, not the link's target, and gives
    // the owner as the reason.
    QVERIFY2(written.error.startsWith("ログイン時に起動するためのファイル「" + entryPath() +
                                      "」を作成できません（") &&
                 written.error.contains(refusal),
             qPrintable(written.error));
    QCOMPARE(content, QByteArray("victim\n"));
    // Still just the one file: no temporary file was left in the target folder.
    QCOMPARE(QDir(target).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // Removing never reaches into the other user's folder either.
    const FileResult removed = disableAutostart();
    // A link lying in the user's own folder can be removed whoever owns its target; an entry in
    // another user's folder cannot.
    QCOMPARE(bool(removed), link == "file");
    QVERIFY(QFile::exists(victim.fileName()));
}

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
