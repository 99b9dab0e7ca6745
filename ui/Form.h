#pragma once

#include "ui/WindowHost.h"
#include "ui/WindowPlacement.h"

#include <QCloseEvent>
#include <QFont>
#include <QIcon>

namespace quorvel
{

// The font every window asks for; useJapaneseFonts() maps it to a Japanese face.
QFont uiFont(double pointSize);
// The installed faces that stand in for it, in the order they are tried.
QStringList japaneseFaces();
// Registers them, once at start-up: fontconfig knows no alias for the Windows font and
// would otherwise pick a face without Japanese glyphs.
void useJapaneseFonts();
QIcon applicationIcon();

// What every window of the program shares: it belongs to the registry, is deleted when
// closed, and runs its unload handler exactly once on its way out.
template <class Base> class Form : public Base, public Unloadable
{
public:
    Form(WindowHost &program, WindowId id, QWidget *parent = nullptr)
        : Base(parent), m_program(program), m_id(id)
    {
        this->setAttribute(Qt::WA_DeleteOnClose);
        this->setWindowIcon(applicationIcon());
    }
    // Closed by the program rather than the user: always allowed.
    void unloadForm() override
    {
        m_programClose = true;
        this->close();
    }
    // Centred now and once more when shown, when its frame is known.
    void centreWhenShown()
    {
        centreOnScreen(this);
        m_centreOnShow = true;
    }

protected:
    virtual void Form_Unload() {}
    // False for dialogs whose buttons are the only way out.
    virtual bool userMayClose() const { return true; }
    // The user's close (the close box, Alt+F4) was refused.
    virtual void closeRefused() {}

    void closeEvent(QCloseEvent *event) override
    {
        if (m_unloading || (!m_programClose && !userMayClose())) {
            event->ignore();
            if (!m_unloading)
                closeRefused();
            return;
        }
        m_unloading = true;
        Form_Unload();
        m_program.forget(m_id);
        event->accept();
    }

    // Centred again once shown and again when a window manager has added its frame.
    bool event(QEvent *event) override
    {
        const QEvent::Type t = event->type();
        // Anything else may delete this window (DeferredDelete): touch nothing afterwards.
        if (t != QEvent::Show && t != QEvent::Move && t != QEvent::Resize)
            return Base::event(event);
        const bool handled = Base::event(event);
        if (m_centreOnShow && this->isVisible()) {
            if (frameKnown(this))
                m_centreOnShow = false;
            centreOnScreen(this);
        }
        return handled;
    }

    WindowHost &m_program;
    const WindowId m_id;

private:
    bool m_programClose = false;
    bool m_unloading = false;
    bool m_centreOnShow = false;
};

} // namespace quorvel
