#include "ui/MessageBoxes.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>

namespace quorvel
{

MsgAnswer QtMessageBoxes::show(QWidget *parent, const QString &text, const QString &title,
                               MsgButtons buttons, MsgIcon icon)
{
    // On the heap and guarded: the run may end (and the parent go) while the box is open.
    QPointer<QMessageBox> box = new QMessageBox(parent);
    box->setWindowTitle(title);
    box->setText(text);
    box->setIcon(icon == MsgIcon::Exclamation ? QMessageBox::Warning
                 : icon == MsgIcon::Critical  ? QMessageBox::Critical
                                              : QMessageBox::NoIcon);
    if (buttons == MsgButtons::OkCancel) {
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Ok);
    } else {
        box->setStandardButtons(QMessageBox::Ok);
    }
    box->button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    if (QAbstractButton *cancel = box->button(QMessageBox::Cancel))
        cancel->setText(QStringLiteral("キャンセル"));
    const int result = box->exec();
    delete box;
    return result == QMessageBox::Ok ? MsgAnswer::Ok : MsgAnswer::Cancel;
}

} // namespace quorvel
