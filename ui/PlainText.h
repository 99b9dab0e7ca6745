#pragma once

#include <QString>

class QHelpEvent;
class QLabel;
class QWidget;

namespace quorvel
{

// Names come from the user's files: shown as they are written, never read as markup.

// A tooltip that shows the text literally (Qt takes anything that looks like a tag for
// rich text); line breaks are kept.
QString literalToolTip(const QString &text);

// Answers a widget's tooltip event with the text shown literally at the pointer, or hides
// the tooltip where the text is empty.
void showLiteralToolTip(QWidget *widget, const QHelpEvent *help, const QString &text);

// The label shows the text as plain text, cut with … when it is wider than the label; the
// whole text is then its tooltip.
void setCutText(QLabel *label, const QString &text);

} // namespace quorvel
