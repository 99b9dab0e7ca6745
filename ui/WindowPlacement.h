#pragma once

#include "config/SettingsFile.h"

#include <QRect>

class QWidget;

namespace quorvel
{

// Places a window in the middle of its screen by its outer size.
void centreOnScreen(QWidget *window);
bool frameKnown(const QWidget *window);

// Keeps a view's stored outer geometry (frame and menu bar included, twips). A window
// that has not been moved or resized since the geometry was applied reports the stored
// values unchanged, so that a window never creeps from one run to the next. A stored size
// below what the window needs, or a place where the whole frame does not fit the available
// area of one attached screen, is corrected when the window is first shown (moved, and
// shrunk only where it cannot fit), and the corrected values are reported.
class StoredPlacement
{
public:
    void apply(QWidget *window, const WindowGeometry &stored);
    WindowGeometry current(const QWidget *window) const;
    // The frame becomes known only once the window is on screen (with a window manager,
    // some time after it is shown): call on show, move and resize to place it again then.
    void frameMayHaveChanged(QWidget *window);

private:
    void correct(const QWidget *window);

    WindowGeometry m_stored;
    QRect m_outer; // pixels
    bool m_applied = false;
    bool m_frameSettled = false;
    bool m_shown = false;
};

} // namespace quorvel
