#pragma once

#include "ui/MessageBoxes.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace quorvel
{

// Answers message boxes from a queue (OK when it is empty) and records every box.
class FakeMessageBoxes : public MessageBoxes
{
public:
    struct Box {
        QString text, title;
        MsgButtons buttons;
        MsgIcon icon;
        bool posted = false; // shown without taking the focus, nothing waiting for it
    };
    MsgAnswer show(QWidget *, const QString &text, const QString &title, MsgButtons buttons,
                   MsgIcon icon) override
    {
        shown.append({text, title, buttons, icon});
        if (onShow)
            onShow();
        return answers.isEmpty() ? MsgAnswer::Ok : answers.takeFirst();
    }
    void post(QWidget *, const QString &text, const QString &title, MsgIcon icon) override
    {
        shown.append({text, title, MsgButtons::Ok, icon, true});
        if (onShow)
            onShow();
    }
    QStringList texts() const
    {
        QStringList t;
        for (const Box &b : shown)
            t << b.text;
        return t;
    }
    int count(const QString &part) const { return int(texts().filter(part).size()); }

    QList<Box> shown;
    QList<MsgAnswer> answers;
    std::function<void()> onShow;
};

} // namespace quorvel
