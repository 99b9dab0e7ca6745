#pragma once

#include "ui/WindowRegistry.h"

class QWidget;

namespace quorvel
{

// The dialogs a view opens (監視時間設定, バージョン情報, 通知設定) belong to that view: the
// window manager keeps them above it, and whoever brings the view back brings the dialog.

// Shows the dialog as the view's own (transient for it) and brings it to the front.
void showDialogOf(QWidget &dialog, QWidget &view);
// The view's dialog that is open now, minimised or not; null when none is.
QWidget *openViewDialog(const WindowRegistry &windows);
// Restored when minimised, shown, raised and given the focus.
void bringBack(QWidget &window);

} // namespace quorvel
