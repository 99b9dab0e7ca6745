#include "MessageBoxes.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace quorvel {

MsgAnswer QtMessageBoxes::show(QWidget *parent, const QString &text, const QString &title,
                               MsgButtons buttons, MsgIcon icon)
{
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(text);
    box.setIcon(icon == MsgIcon::Exclamation ? QMessageBox::Warning
                : icon == MsgIcon::Critical  ? QMessageBox::Critical
                                             : QMessageBox::NoIcon);
    if (buttons == MsgButtons::OkCancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    if (QAbstractButton *cancel = box.button(QMessageBox::Cancel))
        cancel->setText(QStringLiteral("キャンセル"));
    return box.exec() == QMessageBox::Ok ? MsgAnswer::Ok : MsgAnswer::Cancel;
}

} // namespace quorvel
