#include "ui/MessageBoxes.h"

#include "ui/Mnemonic.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace quorvel
{

namespace
{

QMessageBox::Icon boxIcon(MsgIcon icon)
{
    return icon == MsgIcon::Exclamation ? QMessageBox::Warning
           : icon == MsgIcon::Critical  ? QMessageBox::Critical
           : icon == MsgIcon::Question  ? QMessageBox::Question
                                        : QMessageBox::NoIcon;
}

// Hands the focus back to the window that had it when the box's first activation comes
// without the user having turned to the box: window managers (and Qt platforms) that
// activate every window they map do not read "show without activating".
class KeepFocusWhereItWas : public QObject
{
public:
    KeepFocusWhereItWas(QMessageBox *box, QWidget *active) : QObject(box), m_active(active)
    {
        box->installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
            deleteLater(); // the user turned to the box
            break;
        case QEvent::WindowActivate:
            if (m_active && m_active != watched)
                m_active->activateWindow();
            deleteLater();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QPointer<QWidget> m_active;
};

} // namespace

QtMessageBoxes::~QtMessageBoxes()
{
    for (const QPointer<QMessageBox> &box : std::as_const(m_posted))
        delete box.data();
}

MsgAnswer QtMessageBoxes::show(QWidget *parent, const QString &text, const QString &title,
                               MsgButtons buttons, MsgIcon icon)
{
    // On the heap and guarded: the run may end (and the parent go) while the box is open.
    QPointer<QMessageBox> box = new QMessageBox(parent);
    box->setWindowTitle(title);
    box->setText(text);
    box->setIcon(boxIcon(icon));
    if (buttons == MsgButtons::QuitOrStartAfresh) {
        QPushButton *afresh =
            box->addButton(withKey(QStringLiteral("ファイルを移して続ける"), 'M'), QMessageBox::AcceptRole);
        QPushButton *quit = box->addButton(withKey(QStringLiteral("終了"), 'X'), QMessageBox::RejectRole);
        box->setDefaultButton(quit);
        box->setEscapeButton(quit);
        box->exec();
        const bool chosen = box && box->clickedButton() == afresh;
        delete box;
        return chosen ? MsgAnswer::StartAfresh : MsgAnswer::Quit;
    }
    if (buttons == MsgButtons::YesNo) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->button(QMessageBox::Yes)->setText(withKey(QStringLiteral("はい"), 'Y'));
        box->button(QMessageBox::No)->setText(withKey(QStringLiteral("いいえ"), 'N'));
        // Enter or Esc by mistake keeps what is there.
        box->setDefaultButton(QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
        const int result = box->exec();
        delete box;
        return result == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
    }
    if (buttons == MsgButtons::OkCancel || buttons == MsgButtons::OkCancelSafe) {
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box->setDefaultButton(buttons == MsgButtons::OkCancel ? QMessageBox::Ok
                                                              : QMessageBox::Cancel);
    } else {
        box->setStandardButtons(QMessageBox::Ok);
    }
    box->button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    if (QAbstractButton *cancel = box->button(QMessageBox::Cancel))
        cancel->setText(withKey(QStringLiteral("キャンセル"), 'C'));
    const int result = box->exec();
    delete box;
    return result == QMessageBox::Ok ? MsgAnswer::Ok : MsgAnswer::Cancel;
}

void QtMessageBoxes::post(QWidget *parent, const QString &text, const QString &title,
                          MsgIcon icon)
{
    m_posted.removeAll(nullptr);
    // The window the user works in keeps the focus: whatever is typed there goes on going
    // there, and no key meant for it answers this box.
    QPointer<QWidget> active = QApplication::activeWindow();
    auto *box = new QMessageBox(boxIcon(icon), title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setWindowModality(Qt::NonModal);
    box->button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    m_posted.append(box);
    if (active)
        new KeepFocusWhereItWas(box, active);
    box->show();
    QApplication::alert(parent ? parent->window() : box);
}

} // namespace quorvel
