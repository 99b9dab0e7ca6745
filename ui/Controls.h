#pragma once

#include "ui/Twips.h"

#include <QString>
#include <QWidget>

#include <utility>

namespace quorvel
{

// Creates a control with its name at a place given in twips, relative to its container.
template <class W, class... Args>
W *control(QWidget *parent, const QString &name, double left, double top, double width,
           double height, Args &&...args)
{
    auto *c = new W(std::forward<Args>(args)..., parent);
    c->setObjectName(name);
    c->setGeometry(twipRect(left, top, width, height));
    return c;
}

inline QString indexed(const char *name, int index)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(index);
}

// Window flags of a fixed-size window, with or without a minimise button. Windows without a
// minimise button are dialogs. A dialog whose buttons are the only way out still asks for
// a close box: X11 window managers read "no buttons at all" as "every button", and that
// close box is refused by the dialog itself.
inline Qt::WindowFlags fixedWindowFlags(bool minimize)
{
    Qt::WindowFlags f = (minimize ? Qt::Window : Qt::Dialog) | Qt::CustomizeWindowHint |
                        Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (minimize)
        f |= Qt::WindowMinimizeButtonHint;
    return f;
}

} // namespace quorvel
