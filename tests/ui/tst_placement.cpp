#include "UiFixture.h"
#include "ui/frmCUI.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

using namespace quorvel;

// Stored geometry of a view: sane values come back exactly; a size the window cannot use
// or a place no screen shows is corrected when the window is shown, and saved corrected.
class TestPlacement : public QObject
{
    Q_OBJECT
private slots:
    void storedGeometry_data();
    void storedGeometry();
};

void TestPlacement::storedGeometry_data()
{
    QTest::addColumn<QByteArray>("stored"); // line 2: width, height, left, top in twips
    QTest::addColumn<QString>("expect");    // "exact", "minimum", "reachable" or "fits"
    QTest::newRow("sane values, a fraction too") << QByteArray("6000.5,4500,1500,900") << "exact";
    QTest::newRow("partly off the left edge, 60 px of title bar seen")
        << QByteArray("5055,4150,-4155,45") << "exact";
    QTest::newRow("partly off the top edge") << QByteArray("5055,4150,300,-75") << "exact";
    QTest::newRow("0,0,0,0: a 1 px view") << QByteArray("0,0,0,0") << "minimum";
    QTest::newRow("left +40000 twips") << QByteArray("5055,4150,40000,0") << "reachable";
    QTest::newRow("left -40000 twips") << QByteArray("5055,4150,-40000,300") << "reachable";
    QTest::newRow("on a monitor no longer attached")
        << QByteArray("5055,4150,900,30000") << "reachable";
    QTest::newRow("only 30 px of title bar seen") << QByteArray("5055,4150,-4605,0") << "reachable";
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
    frmCUI &v = f.program->cui();
    QVERIFY(v.isVisible());
    const QRect outer = v.frameGeometry();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect controls = v.cmdTimerSet->geometry();
    v.close();
    UiFixture::settle();
    const QByteArray saved = WorkDir::read("Quorvel.ini");
    const QList<QByteArray> items = saved.split('\n').value(1).trimmed().split(',');
    QCOMPARE(items.size(), 4);
    const QRect savedOuter(qRound(items[2].toDouble() / 15), qRound(items[3].toDouble() / 15),
                           qRound(items[0].toDouble() / 15), qRound(items[1].toDouble() / 15));
    if (expect == "exact") {
        QCOMPARE(saved, settings);
        return;
    }
    QCOMPARE(savedOuter, outer); // the corrected place is the one saved
    if (expect == "minimum") {
        QVERIFY(outer.width() > controls.right() && outer.height() > controls.bottom());
        QCOMPARE(outer.topLeft(), QPoint(0, 0));
    } else if (expect == "reachable") {
        QVERIFY2(screen.contains(outer), qPrintable(QString::number(outer.left())));
        QCOMPARE(items.mid(0, 2), QByteArray("5055,4150").split(','));
    } else {
        QCOMPARE(outer, screen);
    }
    // Corrected once: the next run starts from the saved values and saves them unchanged.
    f.program.reset();
    f.program = std::make_unique<Program>(*f.services);
    f.program->start();
    f.program->cui().close();
    UiFixture::settle();
    QCOMPARE(WorkDir::read("Quorvel.ini"), saved);
}

QTEST_MAIN(TestPlacement)
#include "tst_placement.moc"
