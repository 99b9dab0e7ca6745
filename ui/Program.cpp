#include "ui/Program.h"

#include "config/PointTableFile.h"
#include "ui/Alerts.h"
#include "ui/Form.h"
#include "ui/Help.h"
#include "ui/frmAbout.h"
#include "ui/frmCUI.h"
#include "ui/frmGUI.h"
#include "ui/frmHistory.h"
#include "ui/frmInitialize.h"
#include "ui/frmSetting.h"
#include "ui/frmTimerSet.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <future>
#include <utility>

namespace quorvel
{

namespace
{

// Waits for the look-ups on a worker thread while the windows keep painting and the timer
// keeps ticking (a tick starts nothing while this work runs); user input waits its turn.
class ResponsiveResolver : public Resolver
{
public:
    explicit ResponsiveResolver(Resolver &inner) : m_inner(inner) {}
    QVector<QStringList> lookupAll(const QStringList &names) override
    {
        auto pending =
            std::async(std::launch::async, [this, names] { return m_inner.lookupAll(names); });
        while (pending.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        return pending.get();
    }

private:
    Resolver &m_inner;
};

} // namespace

Program::Program(const Services &services)
    : m_services(services), m_log(services.clock), m_runHistory(services.clock.now()), m_run(*this),
      m_alerts(std::make_unique<Alerts>(*this))
{
    connect(&m_run, &RunLifecycle::runFinished, this, &Program::programFinished);
}

Program::~Program()
{
    // Windows still open when the run ends go without their unload handlers.
    m_run.setEnding();
    m_windows.deleteAll();
    m_alerts.reset();
}

void Program::start()
{
    m_alerts->start();
    frmInitialize &f = initialize();
    if (exists(WindowId::Initialize))
        f.show();
}

frmInitialize &Program::initialize()
{
    return m_windows.touch<frmInitialize>(*this);
}
frmCUI &Program::cui()
{
    return m_windows.touch<frmCUI>(*this);
}
frmGUI &Program::gui()
{
    return m_windows.touch<frmGUI>(*this);
}
frmSetting &Program::setting()
{
    return m_windows.touch<frmSetting>(*this);
}
frmTimerSet &Program::timerSet()
{
    return m_windows.touch<frmTimerSet>(*this);
}
frmAbout &Program::about()
{
    return m_windows.touch<frmAbout>(*this);
}
frmHistory &Program::history()
{
    return m_windows.touch<frmHistory>(*this);
}

void Program::forget(WindowId id)
{
    m_windows.forget(id);
    if (m_windows.count() == 0)
        m_run.lastWindowGone();
}

QWidget &Program::activeView()
{
    if (state.graphicViewActive())
        return gui();
    return cui();
}

void Program::showInitialize()
{
    const bool loaded = exists(WindowId::Initialize);
    frmInitialize &f = initialize();
    // Still loaded from an earlier visit: show the choices in force now.
    if (loaded)
        f.selectCurrentChoices();
    if (exists(WindowId::Initialize))
        f.show();
}

void Program::showView(bool graphic)
{
    if (graphic)
        gui().show();
    else
        cui().show();
}

void Program::showActiveView()
{
    showView(state.graphicViewActive());
}

void Program::showStartView()
{
    showView(state.graphicViewAtStart());
}

void Program::switchView(bool graphic)
{
    state.intViewMode = graphic ? 1 : 0;
    QWidget &shown = graphic ? static_cast<QWidget &>(gui()) : cui();
    QWidget &hidden = graphic ? static_cast<QWidget &>(cui()) : gui();
    shown.show();
    hidden.hide();
    runPass();
}

void Program::setTimerPeriod()
{
    cui().setTimerPeriod(state.intInterval * 1000);
}

void Program::applyInterval()
{
    if (!exists(WindowId::CUI))
        return;
    setTimerPeriod();
    cui().setIntervalLabel(state.intInterval);
}

void Program::refreshPointRows()
{
    cui().refreshRows();
}

void Program::setViewCommandsEnabled(bool enabled)
{
    m_viewCommandsEnabled = enabled;
    m_alerts->setCommandsEnabled(enabled);
    // At the end of the run, views already gone are not created again for this.
    if (!ending() || exists(WindowId::CUI))
        cui().setViewCommandsEnabled(enabled);
    if (!ending() || exists(WindowId::GUI))
        gui().setViewCommandsEnabled(enabled);
}

void Program::openHelp(QWidget *parent)
{
    const HelpLookup help = findHelpPage();
    if (help.path.isEmpty()) {
        ask(parent,
            QStringLiteral("ヘルプファイルが見つかりません。次の場所を探しました：\n") +
                help.searched.join(u'\n'),
            QStringLiteral("Quorvel"), MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    if (!m_services.openUrl || !m_services.openUrl(QUrl::fromLocalFile(help.path)))
        ask(parent,
            QStringLiteral("ヘルプファイル「%1」を開けません。ブラウザで直接開いてください。")
                .arg(help.path),
            QStringLiteral("Quorvel"), MsgButtons::Ok, MsgIcon::Exclamation);
}

WindowGeometry Program::cuiGeometry()
{
    return cui().outerGeometry();
}
WindowGeometry Program::guiGeometry()
{
    return gui().outerGeometry();
}

void Program::runPass()
{
    if (m_busy > 0)
        return;
    workStarted();
    const PassResult r = CheckStatus(state, m_services.prober, *this, &m_log);
    workEnded();
    const QDateTime passTime = m_services.clock.now();
    m_runHistory.record(passTime, state, r);
    emit passRecorded();
    if (r.logError.isEmpty())
        m_troubles.clear(Trouble::Log);
    else
        m_troubles.raise(Trouble::Log, r.logError + QStringLiteral("監視は続けます。"));
    const ProbeTrouble icmp = m_services.prober.trouble();
    m_alerts->passDone(observePass(r, state, passTime, bool(icmp)));
    if (icmp)
        m_troubles.raise(Trouble::Icmp,
                         probeTroubleMessage(icmp, QCoreApplication::applicationFilePath()));
    scheduleReports();
}

void Program::resolveNames()
{
    if (m_busy > 0 || state.intDHCP != 0)
        return;
    workStarted();
    ResponsiveResolver resolver(m_services.resolver);
    const FileResult r = ResolvePointIP(state, resolver);
    workEnded();
    m_troubles.note(Trouble::SavePointTable, r);
    scheduleReports();
}

void Program::workStarted()
{
    ++m_busy;
}

void Program::workEnded()
{
    if (--m_busy > 0)
        return;
    if (m_run.terminatePending() || !m_closeAfterWork.isEmpty())
        QTimer::singleShot(0, this, &Program::afterWork);
}

void Program::closeAfterWork(QWidget *window)
{
    m_closeAfterWork.append(window);
}

void Program::afterWork()
{
    if (m_busy > 0)
        return; // the next end of work comes back here
    const QList<QPointer<QWidget>> closing = std::exchange(m_closeAfterWork, {});
    for (const QPointer<QWidget> &w : closing)
        if (w)
            w->close();
    m_run.resumeAfterWork();
}

void Program::tick()
{
    // A tick during a pass or while a message box is open starts nothing.
    if (busy() || ending())
        return;
    resolveNames();
    runPass();
}

MsgAnswer Program::ask(QWidget *parent, const QString &text, const QString &title,
                       MsgButtons buttons, MsgIcon icon)
{
    ++m_boxesOpen;
    const MsgAnswer a = m_services.messages.show(parent, text, title, buttons, icon);
    --m_boxesOpen;
    scheduleReports();
    return a;
}

void Program::report(Trouble kind, const QString &text)
{
    m_troubles.raise(kind, text);
    scheduleReports();
}

void Program::scheduleReports()
{
    if (m_flushScheduled || !m_troubles.pending())
        return;
    m_flushScheduled = true;
    QTimer::singleShot(0, this, &Program::flushReports);
}

void Program::flushReports()
{
    m_flushScheduled = false;
    if (busy())
        return; // shown when the work or the box that is open now has ended
    QWidget *parent = nullptr;
    for (WindowId id : {WindowId::Setting, WindowId::Initialize, WindowId::GUI, WindowId::CUI})
        if (QWidget *w = m_windows.window(id); w && w->isVisible() && !parent)
            parent = w;
    showReportsNow(parent);
}

void Program::showReportsNow(QWidget *parent)
{
    m_flushScheduled = false;
    while (m_troubles.pending()) {
        const Troubles::Report r = m_troubles.takeNext();
        ask(parent, r.text, QStringLiteral("Quorvel"), MsgButtons::Ok, MsgIcon::Exclamation);
    }
}

TextViewSink &Program::textView()
{
    return cui();
}
GraphicViewSink &Program::graphicView()
{
    return gui();
}

} // namespace quorvel
