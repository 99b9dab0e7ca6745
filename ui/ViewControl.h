#pragma once

#include "monitor/Troubles.h"

#include <QString>

class QWidget;

namespace quorvel
{

class WindowRegistry;

// The few steps of the program that the helpers beside the windows (the tray, the alerts,
// the run's lifecycle) may take: the windows as they stand, the view shown, the end of the
// run, and a trouble to tell.
class ViewControl
{
public:
    virtual ~ViewControl() = default;
    virtual const WindowRegistry &windows() const = 0;
    // The view the view mode selects; created hidden when it is not there yet.
    virtual QWidget &activeView() = 0;
    virtual bool graphicViewActive() const = 0;
    // Sets the view mode, shows that view in place of the other and runs a pass.
    virtual void switchView(bool graphic) = 0;
    virtual bool ending() const = 0;
    // Ends the run with this status once the event loop gets to it.
    virtual void quit(int status) = 0;
    virtual void report(Trouble kind, const QString &text) = 0;
    // The first start has not yet saved a point table: no view exists.
    virtual bool firstStartUnfinished() const = 0;
    // At the first start, asks 「設定を中止して Quorvel を終了しますか？」 over the parent; on はい
    // the run ends with nothing written. True when the run ends.
    virtual bool askQuitFirstStart(QWidget *parent) = 0;
};

} // namespace quorvel
