#include "ui/ViewDialogs.h"

#include <QWidget>

namespace quorvel
{

void showDialogOf(QWidget &dialog, QWidget &view)
{
    // Made without a parent the dialog would be transient for Qt's hidden leader window,
    // which no tray click or task bar entry brings back once it is minimised. Changing the
    // parent hides a window, so only a hidden one is moved.
    if (dialog.parentWidget() != &view && !dialog.isVisible())
        dialog.setParent(&view, dialog.windowFlags());
    bringBack(dialog);
}

QWidget *openViewDialog(const WindowRegistry &windows)
{
    for (WindowId id : {WindowId::TimerSet, WindowId::About, WindowId::NotifySet, WindowId::MetricsSet})
        if (QWidget *w = windows.window(id); w && (w->isVisible() || w->isMinimized()))
            return w;
    return nullptr;
}

void bringBack(QWidget &window)
{
    if (window.isMinimized())
        window.showNormal();
    else
        window.show();
    window.raise();
    window.activateWindow();
}

} // namespace quorvel
