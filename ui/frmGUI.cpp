/*
 * Shows the six points as pictures on a network diagram, each with a text label, and a summary in
 * the corner. DiagramBox paints the background and cables, and the labels lie over it as child
 * widgets. A point's picture and text arrive through separate setters, and both end in
 * updateAccessibleName, so the spoken name matches whichever came last. Layout is given in twips
 * within the diagram, indexed by point.
 */
#include "ui/frmGUI.h"

#include "ui/Controls.h"
#include "ui/Pictures.h"
#include "ui/SystemColors.h"

#include <QFontMetrics>
#include <QLabel>

#include "ui/PlainText.h"
#include <QPainter>

namespace quorvel
{

namespace
{

// Shared by the diagram and the picture boxes, so that the boxes do not stand out from it.
const QColor kDiagramBlue(0x00, 0x4F, 0x8F);

struct Place {
    double left, top;
};
const Place kPicture[6] = {{1440, 240},  {240, 1320},  {600, 2160},
                           {2280, 2160}, {1440, 1440}, {2640, 1320}};
const Place kLabel[6] = {{1320, 840},  {120, 1800},  {480, 2640},
                         {2160, 2640}, {1320, 1680}, {2520, 1800}};
constexpr double kLabelWidth = 735, kLabelHeight = 165;

// Both ends of a cable, in the gaps between pictures and labels: the first runs down x = 1680, the
// middle of picture 0, from 1080 (label 0 ends at 1005) to 1380 (picture 4 starts at 1440).
struct Cable {
    double x1, y1, x2, y2;
};
// Indexed as LineCAT5(0) to LineCAT5(6).
const Cable kCables[7] = {
    {1680, 1080, 1680, 1380}, {840, 1560, 1320, 1560},  {1560, 2400, 1200, 2400},
    {1560, 1920, 1560, 2400}, {1800, 2400, 2160, 2400}, {1800, 1920, 1800, 2400},
    {2040, 1560, 2520, 1560},
};

} // namespace

void DiagramBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kDiagramBlue);
    p.setPen(QPen(Qt::white, 2));
    for (const Cable &c : kCables)
        p.drawLine(QPointF(c.x1 / kTwipsPerPixel, c.y1 / kTwipsPerPixel),
                   QPointF(c.x2 / kTwipsPerPixel, c.y2 / kTwipsPerPixel));
}

frmGUI::frmGUI(WindowHost &program) : MonitorView(program, Id, QStringLiteral("文字情報"))
{
    setObjectName(QStringLiteral("frmGUI"));
    setFont(uiFont(8.25));

    picMain = new DiagramBox(this);
    picMain->setObjectName(QStringLiteral("picMain"));
    picMain->setFont(uiFont(9));
    // The placement code reads this minimum when it corrects a stored window size, so the diagram
    // is not cut off.
    picMain->setMinimumSize(px(3495), px(3015));
    setCentralWidget(picMain);

    for (int i = 0; i < 6; ++i) {
        // Point 4 gets a flat box, from 1440 to 1590, because its label already starts at 1680.
        // This size holds until setPicture fits the box to the picture.
        picPoint[i] = control<QLabel>(picMain, indexed("picPoint", i), kPicture[i].left,
                                      kPicture[i].top, 480, i == 4 ? 150 : 480);
        setBackground(picPoint[i], kDiagramBlue);
        lblIPAddress[i] =
            control<QLabel>(picMain, indexed("lblIPAddress", i), kLabel[i].left, kLabel[i].top,
                            kLabelWidth, kLabelHeight, QStringLiteral("IPアドレス"));
        lblIPAddress[i]->setFont(uiFont(8.25));
        lblIPAddress[i]->setAlignment(Qt::AlignCenter);
        lblIPAddress[i]->setTextFormat(Qt::PlainText);
        setTextColor(lblIPAddress[i], Qt::white);
    }
    lblStatus =
        control<QLabel>(picMain, "lblStatus", 120, 240, 1215, 615, QStringLiteral("接続状況"));
    lblStatus->setFont(uiFont(9));
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblStatus->setTextFormat(Qt::PlainText);
    setTextColor(lblStatus, Qt::white);
}

void frmGUI::loadView()
{
    for (int i = 0; i < 6; ++i)
        setPicture(i, i + 1);
}

// The number is kept because updateAccessibleName works out the state from it.
void frmGUI::setPicture(int i, int number)
{
    m_picture[i] = number;
    const QPixmap picture = statusPicture(number);
    picPoint[i]->setPixmap(picture);
    // The box takes the size of its picture.
    picPoint[i]->resize(picture.size());
    updateAccessibleName(i);
}

// A screen reader finds each point by its name and state, as a look at the diagram does by
// picture and colour: 「ルーター：接続確認」. Before the first pass, the name alone.
void frmGUI::updateAccessibleName(int i)
{
    // Pictures are numbered from the point's index: for point 2, picture 3 gives 1 (confirmed) and
    // picture 9 gives 7 (warning); other results speak the label's text. loadView starts each
    // point at 1 as well, so without m_stateKnown every point would be announced as confirmed
    // before its first result.
    const int n = m_picture[i] - i;
    const QString label = lblIPAddress[i]->text();
    QString state;
    if (m_stateKnown[i])
        state = n == 1 ? QStringLiteral("接続確認") : n == 7 ? QStringLiteral("警告！") : label;
    const QString name = m_program.state().strPoint[i][0];
    const QString spoken = state.isEmpty() ? name : name + QStringLiteral("：") + state;
    picPoint[i]->setAccessibleName(spoken);
    lblIPAddress[i]->setAccessibleName(spoken);
    lblIPAddress[i]->setAccessibleDescription(label);
}

void frmGUI::setLabelColor(int i, ViewColor c)
{
    setTextColor(lblIPAddress[i], toColor(c));
}

void frmGUI::setLabelText(int i, const QString &text)
{
    lblIPAddress[i]->setText(text);
    m_stateKnown[i] = true;
    layoutLabel(i);
    updateAccessibleName(i);
}

// A text wider than the label's 735 twips widens the label around the same centre (kept
// inside the diagram), so that a full address such as 255.255.255.255 stays readable. The
// label grows downwards where its font's line is taller than the design height.
void frmGUI::layoutLabel(int i)
{
    QLabel *label = lblIPAddress[i];
    // Measured from the design place and not the current one, so a label widened for a long text
    // shrinks back for a short one.
    const QRect design = twipRect(kLabel[i].left, kLabel[i].top, kLabelWidth, kLabelHeight);
    const QSize text =
        QFontMetrics(label->font()).boundingRect(design, label->alignment(), label->text()).size();
    const int needed = text.width() + 2;
    const int width = qMin(qMax(design.width(), needed), px(3480));
    // For a design width of 49 pixels at left 88, a text needing 91 moves the left edge by -21 to
    // 67. A label starting at 8 would land at -13, and the next line holds it at 0.
    int left = design.left() + (design.width() - width) / 2;
    left = qBound(0, left, qMax(0, px(3480) - width));
    label->setGeometry(left, design.top(), width, qMax(design.height(), text.height()));
    // The tooltip appears when the text is cut off; the empty string removes one left by an
    // earlier text.
    label->setToolTip(width < needed ? literalToolTip(label->text()) : QString());
}

void frmGUI::setSummaryColor(ViewColor c)
{
    setTextColor(lblStatus, toColor(c));
}

void frmGUI::setSummaryText(const QString &text)
{
    // m_summary keeps the text with its line ends as given; the copy for the label has each CR LF
    // pair turned into a single line feed.
    m_summary = text;
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lblStatus->setText(shown);
}

} // namespace quorvel
