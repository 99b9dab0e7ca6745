#include "ui/MessageBoxes.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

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
    if (buttons == MsgButtons::QuitOrStartAfresh) {
        QPushButton *afresh =
            box->addButton(QStringLiteral("ファイルを移して続ける"), QMessageBox::AcceptRole);
        QPushButton *quit = box->addButton(QStringLiteral("終了"), QMessageBox::RejectRole);
        box->setDefaultButton(quit);
        box->setEscapeButton(quit);
        box->exec();
        const bool chosen = box && box->clickedButton() == afresh;
        delete box;
        return chosen ? MsgAnswer::StartAfresh : MsgAnswer::Quit;
    }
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
