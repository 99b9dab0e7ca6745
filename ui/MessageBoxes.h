#pragma once

#include <QString>

class QWidget;

namespace quorvel
{

// QuitOrStartAfresh: "終了" (the default and the answer to Escape) or "ファイルを移して続ける"
// for a configuration file that cannot be used.
enum class MsgButtons { Ok, OkCancel, QuitOrStartAfresh };
enum class MsgIcon { None, Exclamation, Critical };
enum class MsgAnswer { Ok, Cancel, Quit, StartAfresh };

// Every message box of the program goes through this seam, so that tests can answer.
class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    virtual MsgAnswer show(QWidget *parent, const QString &text, const QString &title,
                           MsgButtons buttons, MsgIcon icon) = 0;
};

class QtMessageBoxes : public MessageBoxes
{
public:
    MsgAnswer show(QWidget *parent, const QString &text, const QString &title, MsgButtons buttons,
                   MsgIcon icon) override;
};

} // namespace quorvel
