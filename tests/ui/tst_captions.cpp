// Every caption of every window shows whole, in the Japanese face that stands in for the
// windows' font: labels, buttons, options, check boxes, frames and the texts the program
// writes into its fields.
#include "UiFixture.h"
#include "ui/Form.h"
#include "ui/Frame.h"
#include "ui/frmAbout.h"
#include "ui/frmCUI.h"
#include "ui/frmGUI.h"
#include "ui/frmHistory.h"
#include "ui/frmInitialize.h"
#include "ui/frmMetricsSet.h"
#include "ui/frmNotifySet.h"
#include "ui/frmSetting.h"
#include "ui/frmTimerSet.h"
#include "ui/Alerts.h"
#include "ui/TrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

#include <functional>

using namespace quorvel;

namespace
{

QString describe(QWidget *w, const QString &text, QSize need, QSize room)
{
    return QStringLiteral("%1/%2 「%3」 (%4): needs %5×%6 px, has %7×%8 px")
        .arg(w->window()->objectName(), w->objectName(), text, QFontInfo(w->font()).family())
        .arg(need.width())
        .arg(need.height())
        .arg(room.width())
        .arg(room.height());
}

// The rectangle a label lays its text out in, as QLabel itself computes it.
QRect labelRoom(const QLabel *l)
{
    const int m = l->margin();
    QRect r = l->contentsRect().adjusted(m, m, -m, -m);
    int indent = l->indent();
    if (indent < 0 && l->frameWidth() > 0)
        indent = l->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - m;
    if (indent > 0) {
        const Qt::Alignment a = l->alignment();
        if (a & Qt::AlignLeft)
            r.setLeft(r.left() + indent);
        if (a & Qt::AlignRight)
            r.setRight(r.right() - indent);
        if (a & Qt::AlignTop)
            r.setTop(r.top() + indent);
        if (a & Qt::AlignBottom)
            r.setBottom(r.bottom() - indent);
    }
    return r;
}

QRect buttonRoom(QAbstractButton *b)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<QRadioButton *>(b)) {
        contents = QStyle::SE_RadioButtonContents;
    } else if (qobject_cast<QCheckBox *>(b)) {
        contents = QStyle::SE_CheckBoxContents;
    } else if (auto *p = qobject_cast<QPushButton *>(b)) {
        if (p->autoDefault())
            opt.features |= QStyleOptionButton::AutoDefaultButton;
        if (p->isDefault())
            opt.features |= QStyleOptionButton::DefaultButton;
    }
    return b->style()->subElementRect(contents, &opt, b);
}

QRect editRoom(QLineEdit *e)
{
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth =
        e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    // QLineEdit keeps two pixels free on each side of its text.
    return e->style()
        ->subElementRect(QStyle::SE_LineEditContents, &opt, e)
        .marginsRemoved(e->textMargins())
        .adjusted(2, 0, -2, 0);
}

QRect frameRoom(QGroupBox *g)
{
    auto *frame = qobject_cast<Frame *>(g);
    return frame ? frame->captionRect().intersected(frame->rect()) : QRect();
}

// The text a control shows and the rectangle it lays that text out in.
struct Caption {
    QString text;
    QRect room;
    int flags = Qt::AlignLeft | Qt::AlignVCenter;
};

Caption captionOf(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w))
        return {l->text(), labelRoom(l),
                int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0)};
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        // "&" marks the Alt key's letter and takes no room of its own.
        return {b->text(), buttonRoom(b), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic};
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return {e->text(), editRoom(e)};
    if (auto *g = qobject_cast<QGroupBox *>(w))
        return {g->title(), frameRoom(g)};
    return {};
}

// What keeps a control's text from showing whole in its font, or an empty string.
QString clipped(QWidget *w)
{
    const Caption c = captionOf(w);
    if (c.text.isEmpty())
        return QString();
    const QSize need = w->fontMetrics().boundingRect(c.room, c.flags, c.text).size();
    QString fault;
    if (need.width() > c.room.width() || need.height() > c.room.height())
        fault = describe(w, c.text, need, c.room.size());
    if (!japaneseFaces().contains(QFontInfo(w->font()).family()))
        fault += QStringLiteral(" not in a Japanese face: ") + describe(w, c.text, need, need);
    return fault;
}

// Every control of the window whose text does not show whole in the font in force, every
// frame not drawn as the windows draw frames, and every control that is not inside the
// frame that holds it.
QStringList clippedCaptions(QWidget *window)
{
    QStringList faults;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window))
            continue;
        const QString fault = clipped(w);
        if (!fault.isEmpty())
            faults << fault;
        if (qobject_cast<QGroupBox *>(w) && !qobject_cast<Frame *>(w))
            faults << w->objectName() + QStringLiteral(": a frame drawn by the style");
        if (auto *frame = qobject_cast<Frame *>(w->parentWidget());
            frame && !frame->innerRect().contains(w->geometry()))
            faults << QStringLiteral("%1: outside its frame's line or over its caption")
                          .arg(w->objectName());
    }
    return faults;
}

// Points that give every status text: the Internet point and the router are silent, pc02
// was not found, the printer is not in use.
void writeMixedConfig(UiFixture &f, int viewMode)
{
    f.writeConfig(
        settingsFile(60, viewMode),
        pointTableFile({"\"pc01\",\"127.0.0.2\",0,2", "\"pc02\",\"Unknown Host\",1,2",
                        "\"router\",\"127.0.0.5\",0,3", "\"未使用\",\"Not Monitoring\",0,4"}));
}

// Opens the point settings dialog at the first start with the given environment.
QWidget *firstSetting(UiFixture &f, int terms, int router, int printer, int dhcp)
{
    f.program->start();
    frmInitialize &d = f.program->window<frmInitialize>();
    d.optTerm[terms]->click();
    d.optRTR[router]->click();
    d.optPRT[printer]->click();
    d.optDHCP[dhcp]->click();
    d.cmdSetting->click();
    return &f.program->window<frmSetting>();
}

const QString kLongestAddress = QStringLiteral("255.255.255.255");

// One window in one state: brings the program there and returns the window. A new window
// or state is one more line.
struct Scene {
    const char *name;
    std::function<QWidget *(UiFixture &)> open;
};

const Scene kScenes[] = {
    {"text view after a pass",
     [](UiFixture &f) -> QWidget * {
         writeMixedConfig(f, 0);
         f.program->start();
         return &f.program->window<frmCUI>();
     }},
    {"text view, longest addresses",
     [](UiFixture &f) -> QWidget * {
         writeMixedConfig(f, 0);
         f.program->start();
         for (int i = 0; i < 6; ++i)
             f.program->window<frmCUI>().setAddressText(i, i % 2 ? kMarkerDhcp : kLongestAddress);
         return &f.program->window<frmCUI>();
     }},
    {"graphic view, a point not found",
     [](UiFixture &f) -> QWidget * {
         f.prober.answering << "127.0.0.9"
                            << "127.0.0.5";
         writeMixedConfig(f, 1);
         f.program->start();
         return &f.program->window<frmGUI>();
     }},
    {"graphic view, every point silent",
     [](UiFixture &f) -> QWidget * {
         f.prober.answering.clear();
         writeMixedConfig(f, 1);
         f.program->start();
         return &f.program->window<frmGUI>();
     }},
    {"graphic view, longest addresses",
     [](UiFixture &f) -> QWidget * {
         writeMixedConfig(f, 1);
         f.program->start();
         for (int i = 0; i < 6; ++i)
             f.program->window<frmGUI>().setLabelText(i, kLongestAddress);
         return &f.program->window<frmGUI>();
     }},
    {"network environment dialog at the first start",
     [](UiFixture &f) -> QWidget * {
         f.program->start();
         return &f.program->window<frmInitialize>();
     }},
    {"network environment dialog from the text view",
     [](UiFixture &f) -> QWidget * {
         f.writeConfig(settingsFile(5, 0, 1, 1, 1, 0));
         f.program->start();
         f.program->window<frmCUI>().cmdSet->click();
         return &f.program->window<frmInitialize>();
     }},
    {"point settings dialog, DHCP", [](UiFixture &f) { return firstSetting(f, 2, 0, 0, 0); }},
    {"point settings dialog, fixed addresses",
     [](UiFixture &f) { return firstSetting(f, 2, 0, 0, 1); }},
    {"point settings dialog, points not in use",
     [](UiFixture &f) { return firstSetting(f, 0, 1, 1, 0); }},
    {"point settings dialog, DHCP with a fixed address",
     [](UiFixture &f) -> QWidget * {
         f.writeConfig(
             settingsFile(5, 0, 2, 0, 0, 0),
             pointTableFile({"\"pc01\",\"127.0.0.2\",0,2", "\"pc02\",\"Unknown Host\",1,2",
                             "\"router\",\"DHCPにより割り当て\",1,3",
                             "\"未使用\",\"Not Monitoring\",0,4"}));
         f.program->start();
         f.program->window<frmCUI>().cmdSet->click();
         f.program->window<frmInitialize>().cmdSetting->click();
         return &f.program->window<frmSetting>();
     }},
    {"interval dialog",
     [](UiFixture &f) -> QWidget * {
         f.writeConfig(settingsFile(60));
         f.program->start();
         f.program->window<frmCUI>().cmdTimerSet->click();
         return &f.program->window<frmTimerSet>();
     }},
    {"version dialog",
     [](UiFixture &f) -> QWidget * {
         f.writeConfig();
         f.program->start();
         f.program->window<frmCUI>().mnuAbout->trigger();
         return &f.program->window<frmAbout>();
     }},
    {"notification settings dialog",
     [](UiFixture &f) -> QWidget * {
         f.writeConfig();
         f.program->start();
         f.program->window<frmCUI>().mnuNotifySet->trigger();
         return f.program->windows().find<frmNotifySet>();
     }},
    {"metrics settings dialog",
     [](UiFixture &f) -> QWidget * {
         f.writeConfig();
         f.program->start();
         f.program->window<frmCUI>().mnuMetricsSet->trigger();
         return f.program->windows().find<frmMetricsSet>();
     }},
    {"connection history",
     [](UiFixture &f) -> QWidget * {
         writeMixedConfig(f, 0);
         f.program->start();
         f.program->window<frmCUI>().mnuHistory->trigger();
         return &f.program->window<frmHistory>();
     }},
};

} // namespace

class TestCaptions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void windowsFontIsTheProportionalFace();
    void checkFindsClippedText_data();
    void checkFindsClippedText();
    void checkFindsOptionOffItsFrame_data();
    void checkFindsOptionOffItsFrame();
    void everyCaptionWhole_data();
    void everyCaptionWhole();
    void framesCarryTheirCaptionOnTheLine();
    void oneFaceEverywhere();
};

void TestCaptions::initTestCase()
{
    useJapaneseFonts();
}

// MS UI Gothic is proportional: the proportional IPA face stands in for it, not the
// fixed-pitch one that the same package installs.
void TestCaptions::windowsFontIsTheProportionalFace()
{
    for (double size : {8.25, 9.0, 9.75}) {
        const QFontInfo face(uiFont(size));
        QCOMPARE(face.family(), QString("IPAPGothic"));
        QVERIFY(!face.fixedPitch());
        QCOMPARE(face.pixelSize(), qRound(size * 96 / 72));
    }
    // Tooltips too: the tray icon lists the points in them.
    QCOMPARE(QFontInfo(QToolTip::font()).family(), QString("IPAPGothic"));
}

// The check itself: a control one pixel too small for its text is found, one that holds
// it is not.
void TestCaptions::checkFindsClippedText_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<int>("lines"); // lines of room in the control
    QTest::addColumn<int>("slack"); // pixels of width beyond what the text needs
    QTest::addColumn<bool>("found");
    QTest::newRow("label fits") << "label" << false << 1 << 0 << false;
    QTest::newRow("label a pixel short") << "label" << false << 1 << -1 << true;
    QTest::newRow("label a line short") << "label" << false << 0 << 4 << true;
    QTest::newRow("wrapped label, all lines") << "label" << true << 3 << 0 << false;
    QTest::newRow("wrapped label, a line short") << "label" << true << 2 << 0 << true;
    QTest::newRow("button fits") << "button" << false << 1 << 0 << false;
    QTest::newRow("button a pixel short") << "button" << false << 1 << -1 << true;
    QTest::newRow("option fits") << "option" << false << 1 << 0 << false;
    QTest::newRow("option a pixel short") << "option" << false << 1 << -1 << true;
    QTest::newRow("check box a pixel short") << "check" << false << 1 << -1 << true;
    QTest::newRow("text box a pixel short") << "edit" << false << 1 << -1 << true;
}

void TestCaptions::checkFindsClippedText()
{
    QFETCH(QString, kind);
    QFETCH(bool, wrap);
    QFETCH(int, lines);
    QFETCH(int, slack);
    QFETCH(bool, found);
    QWidget window;
    window.setFont(uiFont(9));
    const QString word = QStringLiteral("ネットワークプリンタ");
    QWidget *w = nullptr;
    if (kind == "label") {
        auto *l = new QLabel(wrap ? word + word + word.left(3) : word, &window);
        l->setWordWrap(wrap);
        w = l;
    } else if (kind == "button") {
        w = new QPushButton(word, &window);
    } else if (kind == "option") {
        w = new QRadioButton(word, &window);
    } else if (kind == "check") {
        w = new QCheckBox(word, &window);
    } else {
        w = new QLineEdit(word, &window);
    }
    w->setObjectName(kind);
    const QFontMetrics fm(w->font());
    // What the control keeps around its text, measured on a large size.
    w->resize(300, 60);
    const QRect room = captionOf(w).room;
    const QSize keep(300 - room.width(), 60 - room.height());
    const int width = wrap ? fm.horizontalAdvance(word) : fm.horizontalAdvance(word) + slack;
    w->resize(width + keep.width(), fm.height() * lines + keep.height());
    window.show();
    const QStringList faults = clippedCaptions(&window);
    QVERIFY2(faults.isEmpty() != found, qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestCaptions::checkFindsOptionOffItsFrame_data()
{
    QTest::addColumn<QRect>("option");
    QTest::addColumn<bool>("found");
    QTest::newRow("inside, below the caption") << QRect(32, 16, 60, 17) << false;
    QTest::newRow("on the caption") << QRect(32, 4, 60, 17) << true;
    QTest::newRow("over the bottom line") << QRect(32, 26, 60, 17) << true;
    QTest::newRow("over the right line") << QRect(140, 16, 60, 17) << true;
}

void TestCaptions::checkFindsOptionOffItsFrame()
{
    QFETCH(QRect, option);
    QFETCH(bool, found);
    QWidget window;
    window.setFont(uiFont(9));
    auto *frame = new Frame(QStringLiteral("ルーター"), &window);
    frame->setGeometry(16, 16, 200, 41);
    auto *b = new QRadioButton(QStringLiteral("あり"), frame);
    b->setObjectName("option");
    b->setGeometry(option);
    window.show();
    const QStringList faults = clippedCaptions(&window);
    QVERIFY2(faults.isEmpty() != found, qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestCaptions::everyCaptionWhole_data()
{
    QTest::addColumn<int>("scene");
    for (int i = 0; i < int(std::size(kScenes)); ++i)
        QTest::newRow(kScenes[i].name) << i;
}

void TestCaptions::everyCaptionWhole()
{
    QFETCH(int, scene);
    UiFixture f;
    QWidget *window = kScenes[scene].open(f);
    QVERIFY(window->isVisible());
    const QStringList faults = clippedCaptions(window);
    QVERIFY2(faults.isEmpty(), qPrintable(QLatin1Char('\n') + faults.join(QLatin1Char('\n'))));
}

// The network environment dialog's frames: the etched line's top runs through the middle of
// the caption, open around it; the options sit inside, below the caption.
void TestCaptions::framesCarryTheirCaptionOnTheLine()
{
    UiFixture f;
    f.program->start();
    frmInitialize &d = f.program->window<frmInitialize>();
    const QColor grey(0x80, 0x80, 0x80), white(Qt::white);
    const QList<Frame *> frames = d.findChildren<Frame *>();
    QCOMPARE(frames.size(), 4);
    for (Frame *frame : frames) {
        const QImage image = frame->grab().toImage();
        // The picture has the screen's pixels; the points are the window's.
        const qreal ratio = image.devicePixelRatio();
        const auto shot = [&](int x, int y) {
            return image.pixelColor(int(x * ratio), int(y * ratio));
        };
        const QRect caption = frame->captionRect();
        const int y = caption.height() / 2; // the caption's middle row

        for (int x : {0, caption.left() - 3, caption.right() + 3, frame->width() - 2})
            QCOMPARE(shot(x, y), grey);
        QCOMPARE(shot(4, y + 1), white);
        QVERIFY(shot(caption.left() - 1, y) != grey);
        QCOMPARE(shot(0, frame->height() - 2), grey);
        QCOMPARE(shot(4, frame->height() - 1), white);
        for (QRadioButton *option : frame->findChildren<QRadioButton *>())
            QVERIFY(option->geometry().top() > caption.bottom());
    }
}

// Message boxes, the tray icon's tooltip and Qt's file dialog in the views' face, not in
// whatever fontconfig gives for a Japanese sans-serif.
void TestCaptions::oneFaceEverywhere()
{
    UiFixture f;
    f.writeConfig();
    f.program->start();
    UiFixture::settle();
    frmCUI &view = f.program->window<frmCUI>();
    const QString face = QFontInfo(view.font()).family();
    QCOMPARE(face, QString("IPAPGothic"));
    auto check = [&](QWidget *w, const char *what) {
        QVERIFY2(w, what);
        const QFontInfo info(w->font());
        QVERIFY2(info.family() == face && !info.fixedPitch(),
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(what), info.family())));
    };

    QtMessageBoxes boxes;
    boxes.post(&view, QStringLiteral("ログを記録できません。"), QStringLiteral("Quorvel"),
               MsgIcon::Exclamation);
    QMessageBox *box = view.findChild<QMessageBox *>();
    check(box, "message box");
    check(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")), "its text");
    check(box->button(QMessageBox::Ok), "its button");

    TrayIcon *tray = f.program->alerts().tray();
    QVERIFY(tray);
    QToolTip::showText(QPoint(40, 40), tray->toolTip());
    QLabel *tip = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            tip = static_cast<QLabel *>(w);
    check(tip, "tray tooltip");
    QToolTip::hideText();
    check(tray->menu(), "tray menu");

    QFileDialog dialog(&view);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    check(&dialog, "file dialog");
}

QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
