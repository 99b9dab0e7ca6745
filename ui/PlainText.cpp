/*
 * Puts text on tooltips and labels without letting Qt read markup in it; a cut label's tooltip
 * goes through the same escaping.
 */
#include "ui/PlainText.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

namespace quorvel
{

QString literalToolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

void showLiteralToolTip(QWidget *widget, const QHelpEvent *help, const QString &text)
{
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), literalToolTip(text), widget);
}

void setCutText(QLabel *label, const QString &text)
{
    label->setTextFormat(Qt::PlainText);
    // contentsRect() still includes the margin: width 100 with margin 4 leaves 92.
    const int room = label->contentsRect().width() - 2 * label->margin();
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, room);
    label->setText(shown);
    // Text that fits also clears the tooltip of an earlier, longer one.
    label->setToolTip(shown == text ? QString() : literalToolTip(text));
}

} // namespace quorvel
