/*
 * Draws a group box as a grey line with a white one beside it, open at the top where the caption
 * stands, and turns radio buttons into a single Tab stop. The positions follow from the title and
 * the font: paintEvent() and innerRect() both rely on lineTop() and captionRect(), so the drawing
 * and the room for the held controls agree.
 */
#include "ui/Frame.h"

#include <QPainter>
#include <QRadioButton>
#include <QStyle>

namespace quorvel
{

namespace
{

const QColor kGrey(0x80, 0x80, 0x80);
constexpr int kCaptionLeft = 8; // where the caption starts
constexpr int kCaptionGap = 2;  // line left open on each side of the caption
constexpr int kCaptionFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;

} // namespace

Frame::Frame(const QString &caption, QWidget *parent) : QGroupBox(caption, parent) {}

int Frame::lineTop() const
{
    return title().isEmpty() ? 0 : captionRect().height() / 2;
}

QRect Frame::captionRect() const
{
    if (title().isEmpty())
        return QRect();
    const QSize text = fontMetrics().boundingRect(QRect(), kCaptionFlags, title()).size();
    return QRect(QPoint(kCaptionLeft, 0), text);
}

QRect Frame::innerRect() const
{
    // Clears both the double line and the caption. A caption 15 pixels high puts the line at 7 and
    // its own bottom at 14, so top is the larger of 9 and 15; a frame 100 high then has 83 left
    // inside.
    const int top = title().isEmpty() ? 2 : qMax(lineTop() + 2, captionRect().bottom() + 1);
    return QRect(2, top, width() - 4, height() - 2 - top);
}

void Frame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int top = lineTop();
    const int right = width() - 1, bottom = height() - 1;
    // Both ends are included, so 3 to 5 fills three pixels. A reversed span, as with a caption
    // wider than the frame, draws nothing.
    auto across = [&p](int x1, int x2, int y, const QColor &c) {
        if (x2 >= x1)
            p.fillRect(x1, y, x2 - x1 + 1, 1, c);
    };
    auto down = [&p](int x, int y1, int y2, const QColor &c) {
        if (y2 >= y1)
            p.fillRect(x, y1, 1, y2 - y1 + 1, c);
    };
    const QRect caption = captionRect();
    // The top line stops on each side of the caption.
    auto topLine = [&](int x1, int x2, int y, const QColor &c) {
        if (caption.isNull()) {
            across(x1, x2, y, c);
            return;
        }
        // With the caption starting at 8 and a gap of 2, the left piece ends at 5 and pixels 6 and
        // 7 stay open.
        across(x1, caption.left() - kCaptionGap - 1, y, c);
        across(caption.right() + kCaptionGap + 1, x2, y, c);
    };
    topLine(0, right - 1, top, kGrey);
    down(0, top, bottom - 1, kGrey);
    down(right - 1, top, bottom - 1, kGrey);
    across(0, right - 1, bottom - 1, kGrey);
    topLine(1, right - 2, top + 1, Qt::white);
    down(1, top + 1, bottom - 2, Qt::white);
    down(right, top, bottom, Qt::white);
    across(0, right, bottom, Qt::white);
    if (!caption.isNull())
        style()->drawItemText(&p, caption, kCaptionFlags, palette(), isEnabled(), title(),
                              QPalette::WindowText);
}

void makeOptionGroup(const QList<QRadioButton *> &options)
{
    auto update = [options] {
        bool anyChecked = false;
        for (QRadioButton *b : options)
            anyChecked = anyChecked || b->isChecked();
        for (QRadioButton *b : options) {
            const bool stop = b->isChecked() || (!anyChecked && b == options.first());
            b->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
        }
    };
    // A new choice toggles two buttons, so update runs for each, and the last run sees the final
    // state.
    for (QRadioButton *b : options)
        QObject::connect(b, &QRadioButton::toggled, b, update);
    update();
}

} // namespace quorvel
