#pragma once

#include <QList>
#include <QPointer>
#include <QString>

class QMessageBox;
class QWidget;

namespace quorvel
{

// QuitOrStartAfresh: "終了" (the default and the answer to Escape) or "ファイルを移して続ける"
// for a configuration file that cannot be used. YesNo: はい or いいえ, いいえ being the default
// and the answer to Escape. OkCancelSafe: OK or キャンセル for a question whose OK opens
// something up (a listen beyond loopback), キャンセル being the default and the answer to Escape,
// so that a stray Enter consents to nothing.
enum class MsgButtons { Ok, OkCancel, QuitOrStartAfresh, YesNo, OkCancelSafe };
enum class MsgIcon { None, Exclamation, Critical, Question };
enum class MsgAnswer { Ok, Cancel, Quit, StartAfresh, Yes, No };

// Every message box of the program goes through this seam, so that tests can answer.
class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    // A box the user is to answer now: modal, with the focus, back once it is answered.
    virtual MsgAnswer show(QWidget *parent, const QString &text, const QString &title,
                           MsgButtons buttons, MsgIcon icon) = 0;
    // A trouble nobody asked about: an OK box above the parent (none: on its own) that leaves
    // the keyboard focus where it is, nothing waiting for it; the parent's window is marked
    // as wanting attention. The box goes with its parent.
    virtual void post(QWidget *parent, const QString &text, const QString &title,
                      MsgIcon icon) = 0;
};

class QtMessageBoxes : public MessageBoxes
{
public:
    ~QtMessageBoxes() override;
    MsgAnswer show(QWidget *parent, const QString &text, const QString &title, MsgButtons buttons,
                   MsgIcon icon) override;
    void post(QWidget *parent, const QString &text, const QString &title, MsgIcon icon) override;

private:
    // Posted boxes still open; those without a parent are deleted with this object.
    QList<QPointer<QMessageBox>> m_posted;
};

} // namespace quorvel
