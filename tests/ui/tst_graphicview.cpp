/*
 * Drives the graphic view end to end and compares what its widgets show with what a pass must
 * produce. A test writes settings and a point table through UiFixture, starts the program, then
 * reads labels, picture numbers or grabbed pixels. The fixture's prober holds the addresses that
 * answer, so the table fixes the result of a pass. Configuration has to be written before start(),
 * which already makes one pass; more come from tick() or from switching the view. pictureSet alone
 * looks at the pictures without a program.
 */
#include "UiFixture.h"
#include "ui/Pictures.h"
#include "ui/SystemColors.h"
#include "ui/frmCUI.h"
#include "ui/frmGUI.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>

using namespace quorvel;

namespace
{

const QColor kBlue(0x00, 0x4F, 0x8F);

QColor textColor(const QLabel *l)
{
    return l->palette().color(QPalette::WindowText);
}

// What a point's box must show: the picture over the diagram's blue.
QImage expectedBox(int number)
{
    const QPixmap p = statusPicture(number);
    // RGB32 has no alpha: the transparent parts of the picture come out blue, and shownBox
    // converts to the same format, so comparing the two images compares their pixels.
    QImage img(p.size(), QImage::Format_RGB32);
    img.fill(kBlue);
    QPainter painter(&img);
    painter.drawPixmap(0, 0, p);
    return img;
}

// The whole diagram is grabbed and the point's box cut out of it, so what is painted behind the
// box counts too. geometry() is in device-independent pixels, which match the image's pixels at
// scale 1.
QImage shownBox(frmGUI &g, int point)
{
    const QImage shot = g.picMain->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return shot.copy(g.picPoint[point]->geometry());
}

} // namespace

class TestGraphicView : public QObject
{
    Q_OBJECT
private slots:
    void pictureSet();
    void layout();
    void passShowsPictures_data();
    void passShowsPictures();
    void summaryLevels_data();
    void summaryLevels();
    void cablesAlwaysDrawn();
    void switchRunsOnePassWithoutResolving();
    void passLeavesOtherViewAlone();
    void neverOpenedViewKeepsStoredGeometry();
    void longAddressStaysReadable();
};

void TestGraphicView::pictureSet()
{
    // Three sets of six, one picture per point in each: 1–6, 7–12 and 13–18. The flat 32 by 10
    // picture belongs to the fifth point, thus 5, 5 + 6 = 11 and 5 + 12 = 17; layout expects the
    // same size of picPoint[4].
    for (int n = 1; n <= 18; ++n) {
        const QImage img = statusPicture(n).toImage();
        QCOMPARE(img.size(), (n == 5 || n == 11 || n == 17) ? QSize(32, 10) : QSize(32, 32));
        QCOMPARE(qAlpha(img.pixel(0, 0)), 0); // transparent around the figure
    }
    auto same = [](int a, int b) {
        return statusPicture(a).toImage() == statusPicture(b).toImage();
    };
    QVERIFY(same(3, 4));
    QVERIFY(same(8, 9) && same(9, 10));
    QVERIFY(same(14, 15) && same(15, 16));
    QVERIFY(!same(2, 3)); // the loopback has its own picture in the normal colours
    for (int n = 1; n <= 6; ++n) {
        QVERIFY(!same(n, n + 6));
        QVERIFY(!same(n, n + 12));
    }
    // The colours of the descriptions are there.
    QVERIFY(statusPicture(1).toImage().pixelColor(16, 16) == QColor("#0080FF") ||
            statusPicture(1).toImage().pixelColor(16, 16) == QColor("#00FF80"));
    QCOMPARE(statusPicture(5).toImage().pixelColor(2, 2), QColor("#FFD48E"));
    QVERIFY(!applicationIcon().isNull());
}

void TestGraphicView::layout()
{
    UiFixture f;
    // The second setting picks the view at start: 1 the graphic one, 0 the text one.
    f.writeConfig(settingsFile(5, 1));
    f.program->start();
    frmGUI &g = f.program->window<frmGUI>();
    QVERIFY(g.isVisible());
    QCOMPARE(g.windowTitle(), QString("Quorvel"));
    QVERIFY(g.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(g.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(g.picPoint[4]->geometry(), QRect(96, 96, 32, 10));
    QCOMPARE(g.picPoint[0]->geometry(), QRect(96, 16, 32, 32));
    QVERIFY(qAbs(g.lblIPAddress[3]->geometry().center().x() -
                 g.picPoint[3]->geometry().center().x()) <= 1);
    QCOMPARE(g.lblStatus->geometry(), QRect(8, 16, 81, 41));
    QCOMPARE(g.mnuCUI->text(), QString("文字情報(&T)"));
    QVERIFY(g.mnuGUI->isChecked());
    // A plain checkable action flips when triggered. Choosing the view already shown has to leave
    // the mark in place and start no pass, hence the unchanged batch count.
    const int batches = f.prober.batches;
    g.mnuGUI->trigger();
    QVERIFY(g.mnuGUI->isChecked());
    QCOMPARE(f.prober.batches, batches);
    QCOMPARE(g.picMain->grab().toImage().pixelColor(2, 200), kBlue);
    QVERIFY(!g.windowIcon().isNull());
}

void TestGraphicView::passShowsPictures_data()
{
    QTest::addColumn<QStringList>("addresses"); // points 2-5
    QTest::addColumn<QList<int>>("pictures");   // points 0-5
    QTest::addColumn<QStringList>("labels");
    // Picture number from the point's index i: answered i + 1, not answered i + 7, unknown host or
    // not monitored i + 13. Here point 3 is silent, 3 + 7 = 10, and point 4 unresolved, 4 + 13 =
    // 17. Points 0 and 1 are not in the table; the first is silent in all three rows (7) and the
    // loopback answers (2).
    QTest::newRow("mixed") << QStringList{"127.0.0.2", "127.0.0.3", "Unknown Host",
                                          "Not Monitoring"}
                           << QList<int>{7, 2, 3, 10, 17, 18}
                           << QStringList{"警告！", "127.0.0.1", "127.0.0.2",
                                          "警告！", "未接続",    "未使用"};
    QTest::newRow("all answer") << QStringList{"127.0.0.2", "127.0.0.2", "127.0.0.4", "127.0.0.4"}
                                << QList<int>{7, 2, 3, 4, 5, 6}
                                << QStringList{"警告！",    "127.0.0.1", "127.0.0.2",
                                               "127.0.0.2", "127.0.0.4", "127.0.0.4"};
    QTest::newRow("none answer") << QStringList{"127.0.0.7", "Not Monitoring", "127.0.0.7",
                                                "127.0.0.8"}
                                 << QList<int>{7, 2, 9, 16, 11, 12}
                                 << QStringList{"警告！", "127.0.0.1", "警告！",
                                                "未使用", "警告！",    "警告！"};
}

void TestGraphicView::passShowsPictures()
{
    QFETCH(QStringList, addresses);
    QFETCH(QList<int>, pictures);
    QFETCH(QStringList, labels);
    UiFixture f;
    QStringList rows;
    for (int i = 0; i < 4; ++i)
        rows << QStringLiteral("\"d%1\",\"%2\",0,%3")
                    .arg(i)
                    .arg(addresses[i])
                    .arg(i < 2 ? 2 : i + 1);
    f.writeConfig(settingsFile(5, 1), pointTableFile(rows));
    f.program->start();
    frmGUI &g = f.program->window<frmGUI>();
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(g.pictureNumber(i), pictures[i]);
        QCOMPARE(shownBox(g, i), expectedBox(pictures[i]));
        QCOMPARE(g.lblIPAddress[i]->text(), labels[i]);
        const QString &l = labels[i];
        const QColor want = l == "警告！"   ? QColor(0xFF, 0, 0)
                            : l == "未接続" ? QColor(0, 0, 0)
                            : l == "未使用" ? menuColor()
                                            : QColor(0x00, 0xCC, 0xFF);
        QCOMPARE(textColor(g.lblIPAddress[i]), want);
    }
}

void TestGraphicView::summaryLevels_data()
{
    QTest::addColumn<QString>("router");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QColor>("color");
    // Only the router differs between the rows, since the other table entries either answer or are
    // not monitored; its state alone decides the summary.
    QTest::newRow("normal") << "127.0.0.4"
                            << "正常" << QColor(0x00, 0xCC, 0xFF);
    QTest::newRow("unresolved") << "Unknown Host"
                                << "未接続端末アリ" << QColor(Qt::white);
    QTest::newRow("warning") << "127.0.0.8"
                             << "警告！" << QColor(Qt::red);
}

void TestGraphicView::summaryLevels()
{
    QFETCH(QString, router);
    QFETCH(QString, word);
    QFETCH(QColor, color);
    UiFixture f;
    // No table row has this address and point 1 is the loopback, so it is point 0 that answers by
    // it. Without it that point fails, as in passShowsPictures, and 正常 could not be reached.
    f.prober.answering << "127.0.0.9";
    f.writeConfig(settingsFile(5, 1),
                  pointTableFile({"\"a\",\"127.0.0.2\",0,2", "\"b\",\"Not Monitoring\",0,2",
                                  "\"r\",\"" + router + "\",0,3", "\"p\",\"Not Monitoring\",0,4"}));
    f.program->start();
    frmGUI &g = f.program->window<frmGUI>();
    QCOMPARE(g.summaryText(), "接続状況：\r\n" + word);
    QCOMPARE(g.lblStatus->text(), "接続状況：\n" + word);
    QCOMPARE(textColor(g.lblStatus), color);
}

void TestGraphicView::cablesAlwaysDrawn()
{
    UiFixture f;
    f.writeConfig(settingsFile(5, 1),
                  pointTableFile({"\"a\",\"Not Monitoring\",0,2", "\"b\",\"Not Monitoring\",0,2",
                                  "\"r\",\"Not Monitoring\",0,3", "\"p\",\"Not Monitoring\",0,4"}));
    f.program->start();
    const QImage shot = f.program->window<frmGUI>().picMain->grab().toImage();
    // One point on each of the seven cables (twips / 15).
    const QPoint onCable[7] = {{112, 80},  {70, 104},  {90, 160}, {104, 140},
                               {130, 160}, {120, 140}, {150, 104}};
    // Nothing in the table is monitored, yet the lines have to be there. (112, 80), for example,
    // lies between box 0, which ends at y = 47, and box 4, which starts at y = 96.
    for (const QPoint &p : onCable)
        QCOMPARE(shot.pixelColor(p), QColor(Qt::white));
}

void TestGraphicView::switchRunsOnePassWithoutResolving()
{
    UiFixture f;
    f.writeDhcpConfig();
    f.program->start();
    const int calls = f.resolver.calls;
    int batches = f.prober.batches;
    f.program->window<frmCUI>().mnuGUI->trigger();
    QCOMPARE(f.program->state().intViewMode, int16_t(1));
    QVERIFY(f.program->window<frmGUI>().isVisible());
    QVERIFY(!f.program->window<frmCUI>().isVisible());
    // ++batches raises the expected count with each switch: exactly one batch more for going over
    // and one for coming back.
    QCOMPARE(f.prober.batches, ++batches);
    QCOMPARE(f.program->window<frmGUI>().pictureNumber(2), 3);
    f.program->window<frmGUI>().mnuCUI->trigger();
    QCOMPARE(f.program->state().intViewMode, int16_t(0));
    QVERIFY(f.program->window<frmCUI>().isVisible());
    QVERIFY(!f.program->window<frmGUI>().isVisible());
    QCOMPARE(f.prober.batches, ++batches);
    QCOMPARE(f.resolver.calls, calls);
    // A logged pass carries the view mode after its line of dashes. The run goes 0, 1, 0, so 1
    // stands there once.
    QCOMPARE(WorkDir::read("LOG/20040401.log").count("\r\n 1 \r\n"), 1);
}

void TestGraphicView::passLeavesOtherViewAlone()
{
    UiFixture f;
    f.writeConfig();
    f.program->start();
    frmCUI &c = f.program->window<frmCUI>();
    c.mnuGUI->trigger();
    f.prober.answering.clear();
    f.program->monitor().tick();
    QCOMPARE(c.lblStatus[1]->text(), QString("接続確認")); // from the pass before the switch
    QCOMPARE(f.program->window<frmGUI>().pictureNumber(1), 8);
    // Switching back makes a pass while nothing answers, so the text view shows a failure until
    // the next tick() finds the loopback again. The graphic view must still hold picture 8, that
    // is point 1 silent.
    f.program->window<frmGUI>().mnuCUI->trigger();
    f.prober.answering = {"127.0.0.1"};
    f.program->monitor().tick();
    QCOMPARE(c.lblStatus[1]->text(), QString("接続確認"));
    QCOMPARE(f.program->window<frmGUI>().pictureNumber(1), 8);
}

void TestGraphicView::neverOpenedViewKeepsStoredGeometry()
{
    UiFixture f;
    // Values such as 40000 and -120 must survive unchanged: a view that was not shown has no
    // position of its own to store.
    const QByteArray settings = "5,0,2,0,0,1,1,128\r\n5055,4150,0,0\r\n4000,3900,40000,-120\r\n";
    f.writeConfig(settings);
    f.program->start();
    QVERIFY(!f.program->windows().exists(WindowId::GUI));
    f.program->window<frmCUI>().close();
    // Reading its geometry created the graphic view, hidden; it waits for deletion now.
    QWidget *created = nullptr;
    // Searched among Qt's own widgets, because window<frmGUI>() would hand out a view even where
    // none existed.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "frmGUI")
            created = w;
    QVERIFY(created);
    QVERIFY(!created->isVisible());
    UiFixture::settle();
    QCOMPARE(WorkDir::read("Quorvel.ini"), settings);
}

void TestGraphicView::longAddressStaysReadable()
{
    UiFixture f;
    // The address has to answer, or the label would read 警告！ in its place.
    f.prober.answering << "255.255.255.254";
    f.writeConfig(settingsFile(5, 1),
                  pointTableFile({"\"a\",\"255.255.255.254\",0,2", "\"b\",\"Not Monitoring\",0,2",
                                  "\"r\",\"Not Monitoring\",0,3", "\"p\",\"Not Monitoring\",0,4"}));
    f.program->start();
    QLabel *l = f.program->window<frmGUI>().lblIPAddress[2];
    QCOMPARE(l->text(), QString("255.255.255.254"));
    QVERIFY(l->width() >= l->fontMetrics().horizontalAdvance(l->text()));
    QVERIFY(l->geometry().left() >= 0);
    QVERIFY(qAbs(l->geometry().center().x() -
                 f.program->window<frmGUI>().picPoint[2]->geometry().center().x()) <= 2);
}

QTEST_MAIN(TestGraphicView)
#include "tst_graphicview.moc"
