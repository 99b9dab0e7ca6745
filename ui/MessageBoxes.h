#pragma once

#include <QString>

class QWidget;

namespace quorvel
{

enum class MsgButtons { Ok, OkCancel };
enum class MsgIcon { None, Exclamation, Critical };
enum class MsgAnswer { Ok, Cancel };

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
