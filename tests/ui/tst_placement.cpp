#include "UiFixture.h"
#include "ui/frmAbout.h"
#include "ui/frmCUI.h"
#include "ui/frmGUI.h"
#include "ui/frmHistory.h"
#include "ui/frmInitialize.h"
#include "ui/frmMetricsSet.h"
#include "ui/frmNotifySet.h"
#include "ui/frmSetting.h"
#include "ui/frmTimerSet.h"

#include <QAction>

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

using namespace quorvel;

// Stored geometry of a view: values that fit come back exactly; a size the window cannot use
// or a place where the window is not wholly on the screen is corrected when the window is
// shown, and saved corrected. Run at scale 1 and, as tst_placement_1280 and
// tst_placement_scale2, on a 1280×800 screen at scale 1 and 2.
class TestPlacement : public QObject
{
    Q_OBJECT
private slots:
    void storedGeometry_data();
    void storedGeometry();
    void movedOnly_data();
    void movedOnly();
    void everyWindowWhollyOnScreen();
};

void TestPlacement::storedGeometry_data()
{
    QTest::addColumn<QByteArray>("stored"); // line 2: width, height, left, top in twips
    // "kept": the stored size, at the stored place when the whole frame fits the screen, else
    // moved the least that makes it fit; "minimum" or "fits": the size corrected too.
    QTest::addColumn<QString>("expect");
    QTest::newRow("sane values, a fraction too") << QByteArray("6000.5,4500,1500,900") << "kept";
    QTest::newRow("mostly past the bottom right corner of 1280×800")
        << QByteArray("5055,4150,18000,9000") << "kept";
    QTest::newRow("at x 400: past the right edge at scale 2")
        << QByteArray("5055,4150,6000,1500") << "kept";
    QTest::newRow("partly off the left edge, 60 px of title bar seen")
        << QByteArray("5055,4150,-4155,45") << "kept";
    QTest::newRow("partly off the top edge") << QByteArray("5055,4150,300,-75") << "kept";
    QTest::newRow("0,0,0,0: a 1 px view") << QByteArray("0,0,0,0") << "minimum";
    QTest::newRow("left +40000 twips") << QByteArray("5055,4150,40000,0") << "kept";
    QTest::newRow("left -40000 twips") << QByteArray("5055,4150,-40000,300") << "kept";
    QTest::newRow("on a monitor no longer attached")
        << QByteArray("5055,4150,900,30000") << "kept";
    QTest::newRow("larger than the screen") << QByteArray("1E+07,1E+07,0,0") << "fits";
}

void TestPlacement::storedGeometry()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, expect);
    UiFixture f;
    const QByteArray gui = "3570,3660,0,0\r\n";
    const QByteArray settings = "5,0,2,0,0,1,1,128\r\n" + stored + "\r\n" + gui;
    f.writeConfig(settings);
    f.program->start();
    frmCUI &v = f.program->window<frmCUI>();
    QVERIFY(v.isVisible());
    UiFixture::settle();
    const QRect outer = v.frameGeometry();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect controls = v.cmdTimerSet->geometry();
    // Every control, the buttons and the status column included, can be seen.
    QVERIFY2(screen.contains(outer), qPrintable(QStringLiteral("%1,%2 %3×%4 on %5×%6")
                                                    .arg(outer.x())
                                                    .arg(outer.y())
                                                    .arg(outer.width())
                                                    .arg(outer.height())
                                                    .arg(screen.width())
                                                    .arg(screen.height())));
    const QList<QByteArray> given = stored.split(',');
    const QRect asStored(qRound(given[2].toDouble() / 15), qRound(given[3].toDouble() / 15),
                         qRound(given[0].toDouble() / 15), qRound(given[1].toDouble() / 15));
    v.close();
    UiFixture::settle();
    const QByteArray saved = WorkDir::read("Quorvel.ini");
    const QList<QByteArray> items = saved.split('\n').value(1).trimmed().split(',');
    QCOMPARE(items.size(), 4);
    const QRect savedOuter(qRound(items[2].toDouble() / 15), qRound(items[3].toDouble() / 15),
                           qRound(items[0].toDouble() / 15), qRound(items[1].toDouble() / 15));
    if (expect == "kept" && screen.contains(asStored)) {
        QCOMPARE(saved, settings);
        return;
    }
    QCOMPARE(savedOuter, outer); // the corrected place is the one saved
    if (expect == "minimum") {
        QVERIFY(outer.width() > controls.right() && outer.height() > controls.bottom());
        QCOMPARE(outer.topLeft(), QPoint(0, 0));
    } else if (expect == "kept") {
        QCOMPARE(items.mid(0, 2), given.mid(0, 2)); // moved, not shrunk
        // The least move: along each axis only as far as the screen's edge.
        const QPoint least(qBound(screen.left(), asStored.left(), screen.right() + 1 - outer.width()),
                           qBound(screen.top(), asStored.top(), screen.bottom() + 1 - outer.height()));
        QCOMPARE(outer.topLeft(), least);
    } else {
        QCOMPARE(outer, screen);
    }
    // Corrected once: the next run starts from the saved values and saves them unchanged.
    f.program.reset();
    f.program = std::make_unique<Program>(*f.services);
    f.program->start();
    f.program->window<frmCUI>().close();
    UiFixture::settle();
    QCOMPARE(WorkDir::read("Quorvel.ini"), saved);
}

void TestPlacement::movedOnly_data()
{
    QTest::addColumn<QPoint>("by"); // pixels
    QTest::addColumn<QByteArray>("saved");
    // 300 twips are 20 px, 450 are 30; 5055 and 4150 are no whole number of pixels.
    QTest::newRow("moved") << QPoint(-30, 100) << QByteArray("5055,4150,-150,1950");
    QTest::newRow("moved back") << QPoint(0, 0) << QByteArray("5055,4150,300,450");
}

// A window only moved keeps its stored size to the twip: read back from pixels it would grow
// or shrink a little with every run.
void TestPlacement::movedOnly()
{
    QFETCH(QPoint, by);
    QFETCH(QByteArray, saved);
    UiFixture f;
    f.writeConfig("5,0,2,0,0,1,1,128\r\n5055,4150,300,450\r\n3570,3660,0,0\r\n");
    f.program->start();
    frmCUI &v = f.program->window<frmCUI>();
    QVERIFY(v.isVisible());
    const QPoint at = v.pos();
    v.move(at + QPoint(40, 40));
    v.move(at + by);
    v.close();
    UiFixture::settle();
    QCOMPARE(WorkDir::read("Quorvel.ini").split('\n').value(1).trimmed(), saved);
}

// Each window of the program, opened as the user opens it, lies wholly on the screen.
void TestPlacement::everyWindowWhollyOnScreen()
{
    UiFixture f;
    f.program->start(); // no configuration: the network environment dialog
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    auto onScreen = [&](QWidget &w) {
        QVERIFY2(w.isVisible(), qPrintable(w.objectName()));
        UiFixture::settle();
        QVERIFY2(screen.contains(w.frameGeometry()),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4×%5 on %6×%7")
                                .arg(w.objectName())
                                .arg(w.frameGeometry().x())
                                .arg(w.frameGeometry().y())
                                .arg(w.frameGeometry().width())
                                .arg(w.frameGeometry().height())
                                .arg(screen.width())
                                .arg(screen.height())));
    };
    onScreen(f.program->window<frmInitialize>());
    f.program->window<frmInitialize>().cmdSetting->click();
    onScreen(f.program->window<frmSetting>());
    f.program->window<frmSetting>().close();
    UiFixture::settle();

    f.writeConfig();
    f.program.reset();
    f.program = std::make_unique<Program>(*f.services);
    f.program->start();
    frmCUI &c = f.program->window<frmCUI>();
    onScreen(c);
    const std::pair<QAction *, WindowId> dialogs[] = {{c.mnuTimerSet, WindowId::TimerSet},
                                                      {c.mnuAbout, WindowId::About},
                                                      {c.mnuNotifySet, WindowId::NotifySet},
                                                      {c.mnuMetricsSet, WindowId::MetricsSet}};
    for (const auto &[open, id] : dialogs) {
        open->trigger();
        QWidget *d = f.program->windows().window(id);
        QVERIFY(d);
        onScreen(*d);
        d->close();
        UiFixture::settle();
    }
    c.mnuHistory->trigger();
    onScreen(f.program->window<frmHistory>());
    c.mnuGUI->trigger();
    onScreen(f.program->window<frmGUI>());
}

QTEST_MAIN(TestPlacement)
#include "tst_placement.moc"
