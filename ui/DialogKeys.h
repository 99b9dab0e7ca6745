#pragma once

class QAbstractButton;
class QWidget;

namespace quorvel
{

// The keys of a dialog, as Japanese desktop users know them: Enter presses the default
// button while the focus is in a field or an option; Esc presses the cancel button. Either
// button may be null where the dialog has none.
void useDialogKeys(QWidget *dialog, QAbstractButton *defaultButton, QAbstractButton *cancelButton);

// Enter presses the push button that has the focus, in every window of the program (Qt
// leaves it to Space outside dialogs), and every window shows its focus ring from the
// moment it is shown (Qt draws it only after the first Tab): a Space or Enter typed at once
// goes to a control the user can see. Installed once on the application.
void pressFocusedButtonsOnEnter();

} // namespace quorvel
