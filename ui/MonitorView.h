#pragma once

#include "ui/Form.h"
#include "ui/ViewMenus.h"
#include "ui/WindowPlacement.h"

#include <QMainWindow>

namespace quorvel
{

// What the text and the graphic view share: the menu and its commands, the stored outer
// geometry, and closing, which ends the program's run.
class MonitorView : public Form<QMainWindow>, public ViewMenus
{
    Q_OBJECT
public:
    // The load handler: the stored outer geometry, then what the view itself shows.
    void Form_Load();
    WindowGeometry outerGeometry() const { return m_placement.current(this); }
    // The commands that open dialogs or end the run; off while a dialog is open.
    virtual void setViewCommandsEnabled(bool enabled);

    void mnuSetting_Click();
    void mnuTimerSet_Click();
    void mnuNotifySet_Click();
    void mnuMetricsSet_Click();
    void mnuHelpFile_Click();
    void mnuAbout_Click();
    void mnuHistory_Click();
    void mnuLogin_Click(bool checked);
    void mnuExit_Click();
    // The other view's item of the 表示 menu.
    void switchView_Click();

protected:
    // The text view's item of the 表示 menu has its own caption in each view.
    MonitorView(WindowHost &program, WindowId id, const QString &cuiCaption);
    virtual void loadView() = 0;
    void Form_Unload() override;
    bool event(QEvent *event) override;

private:
    bool graphic() const { return m_id == WindowId::GUI; }
    StoredPlacement m_placement;
};

} // namespace quorvel
