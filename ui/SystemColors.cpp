/*
 * Reads the application palette anew on each call, so a later palette change shows in the next
 * answer, and colours single widgets through a changed copy of their own palette.
 */
#include "ui/SystemColors.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace quorvel
{

QColor menuColor()
{
    return QApplication::palette().color(QPalette::Window);
}
QColor windowColor()
{
    return QApplication::palette().color(QPalette::Base);
}
QColor scrollBarColor()
{
    return QApplication::palette().color(QPalette::Button);
}

QColor toColor(ViewColor color)
{
    switch (color.kind) {
    case ViewColor::Menu:
        return menuColor();
    case ViewColor::Window:
        return windowColor();
    case ViewColor::Rgb:
        break;
    }
    return QColor::fromRgb(QRgb(0xFF000000u | color.rgb));
}

void setTextColor(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    // Labels draw with WindowText, entry fields with Text and buttons with ButtonText, so setting
    // all three suits each kind.
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::ButtonText, c);
    w->setPalette(p);
}

void setBackground(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
    // A plain child widget does not fill its background from the palette without this.
    w->setAutoFillBackground(true);
}

} // namespace quorvel
