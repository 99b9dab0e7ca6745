#pragma once

#include "Twips.h"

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

// Window flags of a fixed-size window with the given title-bar buttons.
inline Qt::WindowFlags fixedWindowFlags(bool minimize, bool close)
{
    Qt::WindowFlags f =
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    if (minimize)
        f |= Qt::WindowMinimizeButtonHint;
    if (close)
        f |= Qt::WindowCloseButtonHint;
    return f;
}

} // namespace quorvel
