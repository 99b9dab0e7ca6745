#pragma once

#include "core/ModuleStatus.h"

#include <QColor>

class QWidget;

namespace quorvel
{

// The platform colours the windows use: menu colour = QPalette::Window, window colour =
// QPalette::Base, scroll-bar colour = QPalette::Button of the application palette.
QColor menuColor();
QColor windowColor();
QColor scrollBarColor();
QColor toColor(ViewColor color);

void setTextColor(QWidget *w, const QColor &c);
void setBackground(QWidget *w, const QColor &c);

} // namespace quorvel
