#include "UiFixture.h"
#include "ui/frmCUI.h"
#include "ui/frmGUI.h"
#include "ui/frmInitialize.h"
#include "ui/frmSetting.h"

#include <QPushButton>

#include <QAccessible>
#include <QLabel>
#include <QTextDocument>

using namespace quorvel;

// Point names come from the user's files: the windows show them as written, never as markup,
// cut ones end in … with the whole name at hand, and a screen reader hears each point's name
// and state in the graphic view.
class TestNames : public QObject
{
    Q_OBJECT
private slots:
    void textViewShowsNamesLiterally_data();
    void textViewShowsNamesLiterally();
    void graphicViewSpeaksNameAndState();
    void editedInternetHostKept();
};

namespace
{

// What a tooltip shows: Qt reads it as rich text when it looks like markup.
QString shownToolTip(const QString &toolTip)
{
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    QTextDocument doc;
    doc.setHtml(toolTip);
    return doc.toPlainText();
}

} // namespace

void TestNames::textViewShowsNamesLiterally_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("cut");
    QTest::newRow("markup") << "<b>pc02</b>" << false;
    QTest::newRow("ampersand and brackets") << "R&D <2F>" << false;
    QTest::newRow("fits") << "経理PC" << false;
    QTest::newRow("too long") << "経理部の共有パソコン二階奥" << true;
    QTest::newRow("too long, with markup") << "<i>経理部</i>の共有パソコン二階奥" << true;
}

void TestNames::textViewShowsNamesLiterally()
{
    QFETCH(QString, name);
    QFETCH(bool, cut);
    UiFixture f;
    f.writeConfig(settingsFile(),
                  pointTableFile({"\"pc01\",\"127.0.0.2\",0,2", "\"" + name + "\",\"127.0.0.3\",0,2",
                                  "\"router\",\"127.0.0.4\",0,3", "\"printer\",\"127.0.0.5\",0,4"}));
    f.program->start();
    auto *label = control<QLabel>(f.program->window<frmCUI>(), indexedName("lblPoint", 3));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    if (!cut) {
        QCOMPARE(label->text(), name);
        QVERIFY(label->toolTip().isEmpty());
        return;
    }
    QVERIFY2(label->text().endsWith(u'…'), qPrintable(label->text()));
    QVERIFY(name.startsWith(label->text().chopped(1)));
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
    QCOMPARE(shownToolTip(label->toolTip()), name);
    // The other labels of the row show what the user wrote as well.
    QCOMPARE(
        control<QLabel>(f.program->window<frmCUI>(), indexedName("lblIPAddress", 3))->textFormat(),
        Qt::PlainText);
}

void TestNames::graphicViewSpeaksNameAndState()
{
    UiFixture f;
    f.writeConfig(settingsFile(5, 1),
                  pointTableFile({"\"<b>pc01</b>\",\"127.0.0.2\",0,2", "\"pc02\",\"127.0.0.3\",0,2",
                                  "\"ルーター\",\"127.0.0.4\",0,3",
                                  "\"printer\",\"Not Monitoring\",0,4"}));
    f.program->start();
    frmGUI &g = f.program->window<frmGUI>();
    const struct {
        int point;
        QString spoken;
    } expected[] = {{0, "インターネット：警告！"}, {1, "ループバック：接続確認"},
                    {2, "<b>pc01</b>：接続確認"},  {3, "pc02：警告！"},
                    {4, "ルーター：接続確認"},    {5, "printer：未使用"}};
    for (const auto &e : expected) {
        for (const char *name : {"picPoint", "lblIPAddress"}) {
            auto *w = control<QLabel>(g, indexedName(name, e.point));
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
            QVERIFY(a);
            QCOMPARE(a->text(QAccessible::Name), e.spoken);
        }
        QCOMPARE(control<QLabel>(g, indexedName("lblIPAddress", e.point))->textFormat(),
                 Qt::PlainText);
    }
}

// Row 0 of Environment.ini, pointed by hand at another Internet host while the program was
// stopped: probed, shown, and written back as it was, also by 監視ポイント設定.
void TestNames::editedInternetHostKept()
{
    UiFixture f;
    QByteArray table = pointTableFile();
    table.replace("\"インターネット\",\"127.0.0.9\"", "\"社外ゲートウェイ\",\"127.0.0.8\"");
    f.writeConfig(settingsFile(), table);
    f.program->start();
    f.program->monitor().runPass();
    QVERIFY(f.prober.probed.contains("127.0.0.8"));
    QVERIFY(!f.prober.probed.contains("1.1.1.1"));
    QCOMPARE(control<QLabel>(f.program->window<frmCUI>(), indexedName("lblPoint", 0))->text(),
             QString("社外ゲートウェイ"));
    f.program->window<frmCUI>().mnuSetting->trigger();
    f.program->window<frmInitialize>().cmdSetting->click();
    f.program->window<frmSetting>().cmdUpdate->click();
    UiFixture::settle();
    f.program->window<frmCUI>().close();
    UiFixture::settle();
    QVERIFY(WorkDir::read("Environment.ini").startsWith("\"社外ゲートウェイ\",\"127.0.0.8\",0,0\r\n"));
}

QTEST_MAIN(TestNames)
#include "tst_names.moc"
