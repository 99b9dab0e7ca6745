#pragma once

#include <QObject>
#include <QString>

namespace quorvel
{

// A window's control by its object name, as the user knows it ("cmdUpdate", "txtPoint_2").
// A missing control is a fault of the test or the window: it stops the test run at once.
template <class T> T *control(const QObject &window, const QString &name)
{
    T *c = window.findChild<T *>(name);
    if (!c)
        qFatal("%s has no control %s", qPrintable(window.objectName()), qPrintable(name));
    return c;
}

inline QString indexedName(const char *name, int index)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(index);
}

} // namespace quorvel
