#include "ui/WindowPlacement.h"

#include "ui/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace quorvel
{

namespace
{

QMargins frameMargins(const QWidget *w)
{
    const QRect f = w->frameGeometry();
    const QRect g = w->geometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                    f.bottom() - g.bottom());
}

void placeOuter(QWidget *w, const QRect &outer)
{
    const QMargins m = frameMargins(w);
    const QSize client(qMax(1, outer.width() - m.left() - m.right()),
                       qMax(1, outer.height() - m.top() - m.bottom()));
    w->setFixedSize(client);
    w->move(outer.topLeft()); // a top-level window's position is that of its frame
}

} // namespace

void centreOnScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect s = screen->geometry();
    const QSize outer = window->frameGeometry().size();
    const int top = (s.height() - outer.height()) / 2;
    const int left = (s.width() - outer.width()) / 2;
    window->move(s.left() + left, s.top() + top);
}

void StoredPlacement::apply(QWidget *window, const WindowGeometry &stored)
{
    m_stored = stored;
    m_outer = twipRect(stored.left, stored.top, stored.width, stored.height);
    m_applied = true;
    placeOuter(window, m_outer);
}

bool frameKnown(const QWidget *window)
{
    return window->frameGeometry() != window->geometry();
}

void StoredPlacement::frameMayHaveChanged(QWidget *window)
{
    if (!m_applied || m_frameSettled || !window->isVisible())
        return;
    if (frameKnown(window))
        m_frameSettled = true; // later moves are the user's
    if (window->frameGeometry() != m_outer)
        placeOuter(window, m_outer);
}

WindowGeometry StoredPlacement::current(const QWidget *window) const
{
    const QRect f = window->frameGeometry();
    if (m_applied && f == m_outer)
        return m_stored;
    return {twips(f.width()), twips(f.height()), twips(f.left()), twips(f.top())};
}

} // namespace quorvel
