#pragma once

class QAbstractButton;
class QWidget;

namespace quorvel
{

// The keys of a dialog, as Japanese desktop users know them: Enter presses the button that
// has the focus, and the default button while the focus is in a field or an option; Esc
// presses the cancel button. Either button may be null where the dialog has none.
void useDialogKeys(QWidget *dialog, QAbstractButton *defaultButton, QAbstractButton *cancelButton);

} // namespace quorvel
