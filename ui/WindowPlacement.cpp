#include "ui/WindowPlacement.h"

#include "ui/Twips.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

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

// Stored values may be anything a single-precision number holds: kept within what a
// window can have before they become pixels.
QRect outerFromTwips(const WindowGeometry &g)
{
    static constexpr double limit = double(QWIDGETSIZE_MAX) * kTwipsPerPixel;
    auto bounded = [](double v) { return std::isfinite(v) ? std::clamp(v, -limit, limit) : 0.0; };
    return twipRect(bounded(g.left), bounded(g.top), std::max(0.0, bounded(g.width)),
                    std::max(0.0, bounded(g.height)));
}

// The smallest client size at which every control of the window can be seen.
QSize minimumClient(const QWidget *w)
{
    QSize m = w->minimumSizeHint().expandedTo(QSize(0, 0));
    const auto *main = qobject_cast<const QMainWindow *>(w);
    if (!main || !main->centralWidget())
        return m;
    const QWidget *central = main->centralWidget();
    QSize content = central->minimumSize().expandedTo(central->minimumSizeHint());
    const QRect controls = central->childrenRect();
    if (!controls.isEmpty())
        content = content.expandedTo(QSize(controls.right() + 1, controls.bottom() + 1));
    const int menu = main->menuWidget() ? main->menuWidget()->sizeHint().height() : 0;
    return m.expandedTo(QSize(content.width(), content.height() + menu));
}

// A window is where the user can see all of it when its whole frame lies within the area
// that one attached screen leaves to windows (panels and docks excluded).
bool whollyOnAScreen(const QRect &outer)
{
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen->availableGeometry().contains(outer))
            return true;
    return false;
}

// The screen that shows most of the rectangle, else the nearest one.
const QScreen *screenFor(const QRect &outer)
{
    const QScreen *best = QGuiApplication::primaryScreen();
    qint64 bestScore = std::numeric_limits<qint64>::min();
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect a = screen->availableGeometry();
        const QRect seen = outer.intersected(a);
        const QPoint d = a.center() - outer.center();
        const qint64 score = seen.isEmpty() ? -(qint64(d.x()) * d.x() + qint64(d.y()) * d.y())
                                            : qint64(seen.width()) * seen.height();
        if (score > bestScore) {
            bestScore = score;
            best = screen;
        }
    }
    return best;
}

// A size below the window's minimum grows to it; a window larger than its screen shrinks
// to the screen (never below the minimum); a window not wholly on one screen moves the least
// distance that puts it wholly on the screen that shows most of it (or the nearest one).
QRect corrected(const QWidget *w, QRect outer)
{
    const QScreen *screen = screenFor(outer);
    if (!screen)
        return outer;
    const QMargins m = frameMargins(w);
    const QSize frame(m.left() + m.right(), m.top() + m.bottom());
    const QSize least = minimumClient(w) + frame;
    const QRect area = screen->availableGeometry();
    outer.setWidth(qMax(least.width(), qMin(outer.width(), area.width())));
    outer.setHeight(qMax(least.height(), qMin(outer.height(), area.height())));
    if (!whollyOnAScreen(outer)) {
        outer.moveLeft(
            qBound(area.left(), outer.left(), qMax(area.left(), area.right() + 1 - outer.width())));
        outer.moveTop(
            qBound(area.top(), outer.top(), qMax(area.top(), area.bottom() + 1 - outer.height())));
    }
    return outer;
}

} // namespace

void centreOnScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect s = screen->geometry();
    const QRect area = screen->availableGeometry();
    QSize outer = window->frameGeometry().size();
    // Larger than the screen (a large scale factor on a small screen): a window that can be
    // resized is made to fit, never below its minimum.
    if (outer.width() > area.width() || outer.height() > area.height()) {
        const QMargins m = frameMargins(window);
        const QSize room(area.width() - m.left() - m.right(), area.height() - m.top() - m.bottom());
        const QSize client =
            window->size().boundedTo(room).expandedTo(window->minimumSize()).boundedTo(
                window->maximumSize());
        if (client != window->size())
            window->resize(client);
        outer = window->frameGeometry().size();
    }
    // In the middle of the screen, and wholly on it where it fits: panels and docks take
    // part of it, and the title bar must never be out of reach.
    int left = s.left() + (s.width() - outer.width()) / 2;
    int top = s.top() + (s.height() - outer.height()) / 2;
    left = qBound(area.left(), left, qMax(area.left(), area.right() + 1 - outer.width()));
    top = qBound(area.top(), top, qMax(area.top(), area.bottom() + 1 - outer.height()));
    window->move(left, top);
}

void StoredPlacement::apply(QWidget *window, const WindowGeometry &stored)
{
    m_stored = stored;
    m_outer = outerFromTwips(stored);
    m_applied = true;
    placeOuter(window, m_outer);
}

void StoredPlacement::correct(const QWidget *window)
{
    const QRect fixed = corrected(window, m_outer);
    if (fixed == m_outer)
        return;
    // What is saved is the corrected place, so the window stays where it can be seen;
    // a value that needed no correction stays as it was stored.
    if (fixed.width() != m_outer.width())
        m_stored.width = twips(fixed.width());
    if (fixed.height() != m_outer.height())
        m_stored.height = twips(fixed.height());
    if (fixed.left() != m_outer.left())
        m_stored.left = twips(fixed.left());
    if (fixed.top() != m_outer.top())
        m_stored.top = twips(fixed.top());
    m_outer = fixed;
}

bool frameKnown(const QWidget *window)
{
    return window->frameGeometry() != window->geometry();
}

void StoredPlacement::frameMayHaveChanged(QWidget *window)
{
    if (!m_applied || m_frameSettled || !window->isVisible())
        return;
    // Corrected once it is on screen: a view that stays hidden all run keeps what was
    // stored for it (its screen may be attached again next time).
    if (!m_shown) {
        m_shown = true;
        correct(window);
    }
    if (frameKnown(window)) {
        m_frameSettled = true; // later moves are the user's
        correct(window);       // the minimum outer size includes the frame now known
    }
    if (window->frameGeometry() != m_outer)
        placeOuter(window, m_outer);
}

WindowGeometry StoredPlacement::current(const QWidget *window) const
{
    const QRect f = window->frameGeometry();
    if (!m_applied)
        return {twips(f.width()), twips(f.height()), twips(f.left()), twips(f.top())};
    // Each value the window still has keeps its stored twips: twips are finer than pixels,
    // and a value read back from pixels creeps from run to run (a move alone would change
    // the stored height). At a scale other than 1 the frame the window manager adds is
    // known only to a pixel, so a pixel's difference is not the user's.
    const int slack = window->devicePixelRatioF() == 1.0 ? 0 : 1;
    const auto value = [slack](double stored, int now, int placed) {
        return qAbs(now - placed) <= slack ? stored : twips(now);
    };
    return {value(m_stored.width, f.width(), m_outer.width()),
            value(m_stored.height, f.height(), m_outer.height()),
            value(m_stored.left, f.left(), m_outer.left()),
            value(m_stored.top, f.top(), m_outer.top())};
}

} // namespace quorvel
