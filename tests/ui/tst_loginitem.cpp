#include "UiFixture.h"
#include "ui/MonitorView.h"
#include "ui/frmCUI.h"
#include "ui/frmGUI.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>

using namespace quorvel;

// ログイン時に起動する in the 設定 menu of both views, against a temporary XDG_CONFIG_HOME.
class TestLoginItem : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void itemWritesAndRemovesTheEntry_data();
    void itemWritesAndRemovesTheEntry();
    void failedWriteIsTold();
    void turnedOffByTheDesktop_data();
    void turnedOffByTheDesktop();

private:
    std::unique_ptr<QTemporaryDir> m_config;
    QByteArray m_path;
    QString launcher() const { return m_config->path() + "/bin/quorvel"; }
    QString entry() const { return m_config->path() + "/autostart/org.quorvel.Quorvel.desktop"; }
};

namespace
{

MonitorView &view(UiFixture &f, bool graphic)
{
    return graphic ? static_cast<MonitorView &>(f.program->window<frmGUI>())
                   : f.program->window<frmCUI>();
}

// What the item shows when its menu opens.
bool shownChecked(MonitorView &v)
{
    emit v.mnuSet->aboutToShow();
    return v.mnuLogin->isChecked();
}

} // namespace

void TestLoginItem::init()
{
    m_config = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
    // A launcher that exists, also on PATH: an entry whose program is gone reads as off.
    QVERIFY(QDir().mkpath(m_config->path() + "/bin"));
    QFile launcher(m_config->path() + "/bin/quorvel");
    QVERIFY(launcher.open(QIODevice::WriteOnly));
    QVERIFY(launcher.setPermissions(launcher.permissions() | QFile::ExeOwner));
    qputenv("QUORVEL_LAUNCHER", QFile::encodeName(launcher.fileName()));
    m_path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(m_config->path() + "/bin:") + m_path);
}

void TestLoginItem::cleanup()
{
    m_config.reset();
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("QUORVEL_LAUNCHER");
    qputenv("PATH", m_path);
}

void TestLoginItem::itemWritesAndRemovesTheEntry_data()
{
    QTest::addColumn<bool>("graphic");
    QTest::newRow("text view") << false;
    QTest::newRow("graphic view") << true;
}

void TestLoginItem::itemWritesAndRemovesTheEntry()
{
    QFETCH(bool, graphic);
    UiFixture f;
    f.writeConfig(settingsFile(5, graphic ? 1 : 0));
    f.program->start();
    const QByteArray settings = WorkDir::read("Quorvel.ini");
    const QByteArray table = WorkDir::read("Environment.ini");
    MonitorView &v = view(f, graphic);
    MonitorView &other = view(f, !graphic);
    QAction *item = control<QAction>(v, "mnuLogin");
    QCOMPARE(item->text(), QStringLiteral("ログイン時に起動する(&L)"));
    QVERIFY(v.mnuSet->actions().contains(item));
    QVERIFY(item->isCheckable());
    QVERIFY(!shownChecked(v));

    item->trigger();
    QVERIFY(item->isChecked());
    QFile file(entry());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("\nExec=" + QFile::encodeName(launcher()) + "\n"));
    QVERIFY(shownChecked(other)); // the other view shows the file too

    item->trigger();
    QVERIFY(!item->isChecked());
    QVERIFY(!QFile::exists(entry()));
    QVERIFY(!shownChecked(other));

    // Made or removed by hand: the item shows what is there when the menu opens.
    QVERIFY(QFile::copy(QFINDTESTDATA("../../packaging/org.quorvel.Quorvel.desktop"), entry()));
    QVERIFY(shownChecked(v));
    QVERIFY(QFile::remove(entry()));
    QVERIFY(!shownChecked(v));

    // The state is the file alone: the configuration files stay as they were.
    QCOMPARE(WorkDir::read("Quorvel.ini"), settings);
    QCOMPARE(WorkDir::read("Environment.ini"), table);
    QVERIFY(f.boxes.shown.isEmpty());
}

void TestLoginItem::failedWriteIsTold()
{
    UiFixture f;
    f.writeConfig();
    f.program->start();
    QFile blocker(m_config->path() + "/autostart"); // a file where the folder belongs
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MonitorView &v = view(f, false);
    v.mnuLogin->trigger();
    QCOMPARE(f.boxes.shown.size(), 1);
    QVERIFY2(f.boxes.shown[0].text.startsWith("ログイン時に起動するためのファイル「" + entry() +
                                              "」を作成できません（"),
             qPrintable(f.boxes.shown[0].text));
    QCOMPARE(f.boxes.shown[0].icon, MsgIcon::Exclamation);
    QVERIFY(!v.mnuLogin->isChecked());
    QVERIFY(!shownChecked(v));
}

void TestLoginItem::turnedOffByTheDesktop_data()
{
    QTest::addColumn<QByteArray>("line"); // added to the program's own entry
    QTest::newRow("Hidden") << QByteArray("Hidden=true");
    QTest::newRow("GNOME switch") << QByteArray("X-GNOME-Autostart-enabled=false");
    QTest::newRow("program gone") << QByteArray("TryExec=/nonexistent/quorvel");
}

// An entry that the desktop has turned off (or that starts nothing) shows unticked; ticking
// the item writes an entry that starts the program again.
void TestLoginItem::turnedOffByTheDesktop()
{
    QFETCH(QByteArray, line);
    UiFixture f;
    f.writeConfig();
    f.program->start();
    MonitorView &v = view(f, false);
    v.mnuLogin->trigger();
    QVERIFY(shownChecked(v));
    QFile file(entry());
    QVERIFY(file.open(QIODevice::Append));
    file.write(line + '\n');
    file.close();
    QVERIFY(!shownChecked(v));
    v.mnuLogin->trigger();
    QVERIFY(v.mnuLogin->isChecked());
    QVERIFY(shownChecked(view(f, true)));
    QVERIFY(!WorkDir::read(entry()).contains(line));
    QVERIFY(f.boxes.shown.isEmpty());
}

QTEST_MAIN(TestLoginItem)
#include "tst_loginitem.moc"
