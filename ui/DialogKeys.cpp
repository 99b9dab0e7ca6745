/*
 * Lets Enter and Esc press buttons by means of two event filters. DialogKeys sits on one dialog
 * and handles the key presses that reach the dialog itself after its controls have ignored them.
 * EnterOnButtons sits on the application, so it sees a key before the focused button does; it
 * clicks that button and swallows the key, which keeps the dialog's default from being pressed as
 * well.
 */
#include "ui/DialogKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace quorvel
{

namespace
{

// Sees the keys that no control of the dialog took: fields and options leave Enter and Esc
// to their window.
class DialogKeys : public QObject
{
public:
    DialogKeys(QWidget *dialog, QAbstractButton *defaultButton, QAbstractButton *cancelButton)
        : QObject(dialog), m_dialog(dialog), m_default(defaultButton), m_cancel(cancelButton)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_dialog || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Enter on the keypad carries KeypadModifier, so that one is masked out; Ctrl+Enter or
        // Shift+Esc still passes by untouched.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods != Qt::NoModifier)
            return false;
        QAbstractButton *button = nullptr;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            button = m_default; // a focused push button has taken it already
        } else if (key->key() == Qt::Key_Escape) {
            button = m_cancel;
        }
        // With a null, disabled or hidden button the key is not consumed and goes on to the
        // dialog's own handling.
        if (!button || !button->isEnabled() || !button->isVisible())
            return false;
        button->click();
        // The click may have closed the dialog, so no member is touched after it.
        return true;
    }

private:
    QWidget *m_dialog;
    QPointer<QAbstractButton> m_default, m_cancel;
};

bool isEnter(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

class EnterOnButtons : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            // The style draws a focus ring only in a window marked as moved through by keys.
            if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->isWindow())
                widget->setAttribute(Qt::WA_KeyboardFocusChange);
            return false;
        }
        if (event->type() != QEvent::KeyPress || !isEnter(static_cast<QKeyEvent *>(event)))
            return false;
        auto *button = qobject_cast<QPushButton *>(watched);
        if (!button || button != QApplication::focusWidget() || !button->isEnabled() ||
            !button->isVisible())
            return false;
        button->click();
        return true;
    }
};

} // namespace

void pressFocusedButtonsOnEnter()
{
    // Repeated calls add no second filter. The pointer turns null when the application deletes the
    // filter, so a later application object can get its own.
    static QPointer<QObject> installed;
    if (installed || !qApp)
        return;
    installed = new EnterOnButtons(qApp);
    qApp->installEventFilter(installed);
}

void useDialogKeys(QWidget *dialog, QAbstractButton *defaultButton, QAbstractButton *cancelButton)
{
    // The dialog is the filter's parent and deletes it.
    dialog->installEventFilter(new DialogKeys(dialog, defaultButton, cancelButton));
}

} // namespace quorvel
