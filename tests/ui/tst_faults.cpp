#include "FileOverride.h"
#include "UiFixture.h"
#include "ui/frmCUI.h"
#include "ui/frmHistory.h"
#include "ui/frmTimerSet.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStorageInfo>
#include <QTimer>

#include <unistd.h>

using namespace quorvel;

namespace
{

// A DHCP configuration: every tick rewrites the point table file.
void startDhcp(UiFixture &f)
{
    f.writeDhcpConfig();
    f.program->start();
    UiFixture::settle();
}

void fillDisk()
{
    QFile filler("filler");
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    for (int size = 65536; size >= 1; size /= 2) {
        const QByteArray block(size, 'x');
        while (filler.write(block) == block.size()) {
        }
    }
}

// The program's message boxes that are open now.
QList<QMessageBox *> openBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible())
            boxes << b;
    return boxes;
}

// Answers every modal box with Enter, as the user would, noting its text, for as long as the
// object lives.
class ModalAnswerer
{
public:
    ModalAnswerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box && (leave.isEmpty() || !box->text().contains(leave))) {
                texts << box->text();
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        m_timer.start(20);
    }
    QStringList texts;
    QString leave; // boxes with this text are left open

private:
    QTimer m_timer;
};

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT
private slots:
    void savesFail_data();
    void savesFail();
    void endWithBoxesOpen_data();
    void endWithBoxesOpen();
    void troubleLeavesTheFocus();
    void logTornByFullDisk();
    void logFolderGoneWhileRunning_data();
    void logFolderGoneWhileRunning();
    void unreadableConfigurationAtStart_data();
    void unreadableConfigurationAtStart();
};

void TestFaults::savesFail_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("read-only working folder") << "readonly";
    QTest::newRow("full disk") << "full";
}

void TestFaults::savesFail()
{
    QFETCH(QString, fault);
    const QString fullDir = qEnvironmentVariable("QUORVEL_FULL_DIR");
    if (fault == "full" && fullDir.isEmpty())
        QSKIP("needs a tiny tmpfs: run through fulldisk_test.sh as root");
    UiFixture f(fault == "full" ? fullDir : QString());
    startDhcp(f);
    const QByteArray table = WorkDir::read("Environment.ini");
    const QByteArray settings = WorkDir::read("Quorvel.ini");
    if (fault == "full") {
        fillDisk();
        QCOMPARE(QStorageInfo(QDir::currentPath()).bytesAvailable(), 0);
    } else
        f.dir.setReadOnly(true);
    {
        FileOverrideOff off;
        f.prober.answering.clear();
        f.resolver.table.insert("pc01", {"127.0.0.6"}); // the table changes: it is written
        for (int k = 0; k < 3; ++k) {
            f.program->monitor().tick();
            UiFixture::settle();
        }
        QCOMPARE(f.program->window<frmCUI>().lblStatus[2]->text(),
                 QString("警告！")); // monitoring goes on
        QCOMPARE(f.boxes.count("Environment.ini"), 1);
        f.program->window<frmCUI>().close();
        UiFixture::settle();
    }
    f.dir.setReadOnly(false);
    QVERIFY(f.program->run().finished());
    QCOMPARE(f.boxes.count("Quorvel.ini"), 1);
    QCOMPARE(WorkDir::read("Environment.ini"), table);
    QCOMPARE(WorkDir::read("Quorvel.ini"), settings);
    QFile::remove("filler");
}

void TestFaults::endWithBoxesOpen_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("end");
    for (const char *fault : {"readonly", "full"}) {
        // SIGTERM with a trouble's box open over the view.
        QTest::addRow("%s, SIGTERM", fault) << fault << "term";
        // SIGTERM while the user answers a box of a dialog (its own event loop runs).
        QTest::addRow("%s, SIGTERM in a dialog's box", fault) << fault << "term in box";
        // The user closes the view: the close sequence's failed save is told before the end.
        QTest::addRow("%s, view closed", fault) << fault << "close";
    }
}

// The end of the run with boxes open and a save that fails: every box goes with its window or
// is answered, none outlives the window it belongs to (run under AddressSanitizer too).
void TestFaults::endWithBoxesOpen()
{
    QFETCH(QString, fault);
    QFETCH(QString, end);
    const QString fullDir = qEnvironmentVariable("QUORVEL_FULL_DIR");
    if (fault == "full" && fullDir.isEmpty())
        QSKIP("needs a tiny tmpfs: run through fulldisk_test.sh as root");
    QtMessageBoxes real;
    UiFixture f(fault == "full" ? fullDir : QString(), real);
    startDhcp(f);
    const QByteArray table = WorkDir::read("Environment.ini");
    const QByteArray settings = WorkDir::read("Quorvel.ini");
    frmCUI &view = f.program->window<frmCUI>();
    if (fault == "full")
        fillDisk();
    else
        f.dir.setReadOnly(true);
    ModalAnswerer answerer;
    {
        FileOverrideOff off;
        f.resolver.table.insert("pc01", {"127.0.0.6"}); // the table changes: it is written
        f.program->monitor().tick();
        UiFixture::settle();
        QList<QMessageBox *> boxes = openBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0]->text().contains("Environment.ini"), qPrintable(boxes[0]->text()));
        QVERIFY(!boxes[0]->isModal());
        QCOMPARE(boxes[0]->parentWidget(), &view);
        if (end == "term") {
            f.program->run().terminateRequested();
        } else if (end == "term in box") {
            view.mnuTimerSet->trigger();
            frmTimerSet &timer = f.program->window<frmTimerSet>();
            timer.txtSet->setText("1");
            // Ended from outside while the range warning waits for its answer.
            answerer.leave = "2～60秒";
            QTimer::singleShot(100, f.program.get(), [&] {
                QVERIFY(QApplication::activeModalWidget());
                f.program->run().terminateRequested();
            });
            QTimer::singleShot(0, &timer, [&] { timer.cmdUpdate->click(); });
            QTRY_VERIFY(f.program->run().finished());
        } else {
            view.close();
        }
        QTRY_VERIFY(f.program->run().finished());
        UiFixture::settle();
    }
    f.dir.setReadOnly(false);
    QCOMPARE(f.program->windows().count(), 0);
    QCOMPARE(openBoxes().size(), 0);
    // The failed save at the close is told to a user who closed the view, in a box of its
    // own, and not after a SIGTERM, when nobody may be there to read it.
    const QStringList told = answerer.texts.filter("Quorvel.ini");
    QCOMPARE(told.size(), end == "close" ? 1 : 0);
    QCOMPARE(WorkDir::read("Environment.ini"), table);
    QCOMPARE(WorkDir::read("Quorvel.ini"), settings);
    QFile::remove("filler");
}

// A trouble found by a pass while the user types in 接続履歴: its box opens over the view
// without the focus, and every key still goes to the date field.
void TestFaults::troubleLeavesTheFocus()
{
    QtMessageBoxes real;
    UiFixture f(QString(), real);
    f.writeConfig();
    f.program->start();
    UiFixture::settle();
    frmCUI &view = f.program->window<frmCUI>();
    view.mnuHistory->trigger();
    frmHistory &history = f.program->window<frmHistory>();
    history.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&history));
    QLineEdit *field = history.txtDate->findChild<QLineEdit *>();
    QVERIFY(field);
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, field->height() / 2));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QCOMPARE(QApplication::focusWidget(), history.txtDate);
    const QDate before = history.txtDate->date();

    // The day's file gets a second name: the next pass cannot log and says so.
    const QString day = QStringLiteral("LOG/20040401.log");
    QVERIFY(QFileInfo::exists(day));
    QVERIFY(::link(qPrintable(day), "second-name") == 0);
    f.program->monitor().tick();
    UiFixture::settle();
    const QList<QMessageBox *> boxes = openBoxes();
    QCOMPARE(boxes.size(), 1);
    QMessageBox *box = boxes[0];
    QVERIFY2(box->text().contains("LOG"), qPrintable(box->text()));
    QVERIFY(!box->isModal());
    QVERIFY(box->testAttribute(Qt::WA_ShowWithoutActivating));
    QCOMPARE(box->parentWidget(), &view);
    QCOMPARE(QApplication::activeWindow(), &history);
    QCOMPARE(QApplication::focusWidget(), history.txtDate);

    // Enter and Space typed then belong to the field: the box stays for the user to read.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    UiFixture::settle();
    QVERIFY(box->isVisible());
    QCOMPARE(QApplication::focusWidget(), history.txtDate);
    QVERIFY(history.txtDate->date() < before);
    // Timed passes go on while it is open.
    const int batches = f.prober.batches;
    f.program->monitor().tick();
    UiFixture::settle();
    QCOMPARE(f.prober.batches, batches + 1);

    // Turned to, it takes the keys like any box.
    box->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(box));
    const QPointer<QMessageBox> guard(box);
    QTest::keyClick(box, Qt::Key_Return);
    UiFixture::settle();
    QVERIFY(!guard);
    QFile::remove("second-name");
}

// A block cut short by a full disk is told with its reason and leaves nothing of itself in the
// file; the next block, once there is room again, follows the last whole line.
void TestFaults::logTornByFullDisk()
{
    const QString fullDir = qEnvironmentVariable("QUORVEL_FULL_DIR");
    if (fullDir.isEmpty())
        QSKIP("needs a tiny tmpfs: run through fulldisk_test.sh as root");
    UiFixture f(fullDir);
    f.writeConfig();
    f.program->start();
    UiFixture::settle();
    f.program->monitor().tick();
    UiFixture::settle();
    const QString day = QStringLiteral("LOG/20040401.log");
    QVERIFY(WorkDir::read(day).endsWith("\r\n"));
    fillDisk();
    {
        // The only room left is in the log's last page: leave 10 bytes of it, so that the
        // next block would be cut after 10 of its 75 dashes.
        QFile log(day);
        QVERIFY(log.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered));
        const qint64 size = log.size();
        qint64 room = 0;
        while (log.write("x", 1) == 1)
            ++room;
        QVERIFY(log.resize(size));
        QVERIFY2(room > 12, qPrintable(QString::number(room)));
        QCOMPARE(log.write(QByteArray(room - 12, 'x') + "\r\n"), room - 10);
    }
    f.program->monitor().tick();
    UiFixture::settle();
    QCOMPARE(f.boxes.count("（ディスクの空き容量が足りません）"), 1);
    const QByteArray before = WorkDir::read(day);
    QVERIFY(before.endsWith("x\r\n"));
    QFile::remove("filler");
    f.program->monitor().tick();
    UiFixture::settle();
    const QByteArray text = WorkDir::read(day);
    const QByteArray dashes(75, '-');
    QVERIFY(text.startsWith(before + dashes + "\r\n 0 \r\n"));
    for (qsizetype at = text.indexOf(dashes); at >= 0; at = text.indexOf(dashes, at + 75))
        QVERIFY2(at == 0 || text.mid(at - 2, 2) == "\r\n", qPrintable(QString::number(at)));
    QVERIFY(text.endsWith("\r\n"));
    QCOMPARE(f.boxes.shown.size(), 1);
}

void TestFaults::logFolderGoneWhileRunning_data()
{
    QTest::addColumn<bool>("replacedByFile");
    QTest::newRow("removed") << false;
    QTest::newRow("replaced by a file") << true;
}

void TestFaults::logFolderGoneWhileRunning()
{
    QFETCH(bool, replacedByFile);
    UiFixture f;
    f.writeConfig();
    f.program->start();
    QDir("LOG").removeRecursively();
    if (replacedByFile)
        WorkDir::write("LOG", "x");
    f.prober.answering = {"127.0.0.3"};
    f.program->monitor().tick();
    f.program->monitor().tick();
    UiFixture::settle();
    QCOMPARE(f.program->window<frmCUI>().lblStatus[3]->text(), QString("接続確認"));
    QCOMPARE(f.program->window<frmCUI>().lblStatus[1]->text(), QString("警告！"));
    QCOMPARE(f.boxes.count("LOG"), 1);
    QCOMPARE(QFileInfo("LOG").isFile(), replacedByFile);
}

void TestFaults::unreadableConfigurationAtStart_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("point table replaced by a folder") << "folder";
    QTest::newRow("point table unreadable") << "unreadable";
}

void TestFaults::unreadableConfigurationAtStart()
{
    QFETCH(QString, fault);
    UiFixture f;
    WorkDir::write("Quorvel.ini", settingsFile());
    if (fault == "folder") {
        QDir().mkdir("Environment.ini");
    } else {
        WorkDir::write("Environment.ini", pointTableFile());
        QFile::setPermissions("Environment.ini", QFile::Permissions());
    }
    {
        FileOverrideOff off;
        f.program->start();
        UiFixture::settle();
    }
    QCOMPARE(f.boxes.shown.size(), 1);
    QVERIFY(f.boxes.shown[0].text.contains("Environment.ini"));
    QVERIFY(f.program->run().finished());
    QCOMPARE(f.program->run().exitStatus(), 1);
    QCOMPARE(WorkDir::read("Quorvel.ini"), settingsFile());
    if (fault == "folder") {
        QVERIFY(QFileInfo("Environment.ini").isDir());
    } else {
        QFile::setPermissions("Environment.ini", QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(WorkDir::read("Environment.ini"), pointTableFile());
    }
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
