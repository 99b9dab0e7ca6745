#include "ui/Program.h"

#include "config/PointTableFile.h"
#include "ui/Form.h"
#include "ui/Help.h"
#include "ui/frmAbout.h"
#include "ui/frmCUI.h"
#include "ui/frmGUI.h"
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

Program::Program(const Services &services) : m_services(services), m_log(services.clock) {}

Program::~Program()
{
    // Windows still open when the run ends go without their unload handlers.
    m_ending = true;
    m_windows.deleteAll();
}

void Program::start()
{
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

QWidget &Program::activeView()
{
    if (state.intViewMode != 0)
        return gui();
    return cui();
}

void Program::forget(WindowId id)
{
    m_windows.forget(id);
    if (m_windows.count() == 0)
        QTimer::singleShot(0, this, &Program::finish);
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

void Program::switchView(bool graphic)
{
    state.intViewMode = graphic ? 1 : 0;
    QWidget &shown = graphic ? static_cast<QWidget &>(gui()) : cui();
    QWidget &hidden = graphic ? static_cast<QWidget &>(cui()) : gui();
    shown.show();
    hidden.hide();
    runPass();
}

void Program::setViewCommandsEnabled(bool enabled)
{
    // At the end of the run, views already gone are not created again for this.
    if (!m_ending || exists(WindowId::CUI))
        cui().setViewCommandsEnabled(enabled);
    if (!m_ending || exists(WindowId::GUI))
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

void Program::closeSequence(WindowId closing)
{
    m_ending = true;
    saveBoth();
    const WindowId other = closing == WindowId::CUI ? WindowId::GUI : WindowId::CUI;
    for (WindowId id :
         {WindowId::Initialize, WindowId::TimerSet, other, WindowId::About, WindowId::Setting})
        unload(id);
}

FileResult Program::saveBoth()
{
    FileResult table = SavePointTable(state);
    if (table)
        clearTrouble(QStringLiteral("save:") + kPointTableFileName);
    else
        report(QStringLiteral("save:") + kPointTableFileName, table.error);
    FileResult settings = SaveSettings(state, cuiGeometry(), guiGeometry());
    if (settings)
        clearTrouble(QStringLiteral("save:") + kSettingsFileName);
    else
        report(QStringLiteral("save:") + kSettingsFileName, settings.error);
    return table ? settings : table;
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
    if (r.logError.isEmpty())
        clearTrouble(QStringLiteral("log"));
    else
        report(QStringLiteral("log"), r.logError + QStringLiteral("監視は続けます。"));
    const ProbeTrouble icmp = m_services.prober.trouble();
    if (icmp)
        report(QStringLiteral("icmp"),
               probeTroubleMessage(icmp, QCoreApplication::applicationFilePath()));
}

void Program::resolveNames()
{
    if (m_busy > 0)
        return;
    workStarted();
    ResponsiveResolver resolver(m_services.resolver);
    const FileResult r = ResolvePointIP(state, resolver);
    workEnded();
    if (r)
        clearTrouble(QStringLiteral("save:") + kPointTableFileName);
    else
        report(QStringLiteral("save:") + kPointTableFileName, r.error);
}

void Program::workStarted()
{
    ++m_busy;
}

void Program::workEnded()
{
    if (--m_busy > 0)
        return;
    if (m_terminatePending || !m_closeAfterWork.isEmpty())
        QTimer::singleShot(0, this, &Program::afterWork);
    if (!m_reports.isEmpty())
        scheduleFlush();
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
    if (std::exchange(m_terminatePending, false))
        terminateRequested();
}

void Program::tick()
{
    // A tick during a pass or while a message box is open starts nothing.
    if (busy() || m_ending)
        return;
    if (state.intDHCP == 0)
        resolveNames();
    runPass();
}

MsgAnswer Program::ask(QWidget *parent, const QString &text, const QString &title,
                       MsgButtons buttons, MsgIcon icon)
{
    ++m_boxesOpen;
    const MsgAnswer a = m_services.messages.show(parent, text, title, buttons, icon);
    --m_boxesOpen;
    if (!m_reports.isEmpty())
        scheduleFlush();
    return a;
}

void Program::report(const QString &key, const QString &text)
{
    if (m_troubles.contains(key))
        return;
    m_troubles.insert(key);
    m_reports.append({key, text});
    scheduleFlush();
}

void Program::clearTrouble(const QString &key)
{
    if (key != QLatin1String("icmp")) // told once per run
        m_troubles.remove(key);
}

void Program::scheduleFlush()
{
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    QTimer::singleShot(0, this, &Program::flushReports);
}

void Program::flushReports()
{
    m_flushScheduled = false;
    if (busy())
        return; // shown when the box that is open now has closed
    while (!m_reports.isEmpty()) {
        const Report r = m_reports.takeFirst();
        QWidget *parent = nullptr;
        for (WindowId id : {WindowId::Setting, WindowId::Initialize, WindowId::GUI, WindowId::CUI})
            if (QWidget *w = window(id); w && w->isVisible() && !parent)
                parent = w;
        ask(parent, r.text, QStringLiteral("Quorvel"), MsgButtons::Ok, MsgIcon::Exclamation);
    }
}

bool Program::holdInstanceLock()
{
    if (m_lock)
        return true;
    auto lock = std::make_unique<QLockFile>(m_services.lockPath);
    lock->setStaleLockTime(0); // only a lock whose process is gone is stale
    if (!lock->tryLock(0))
        return false;
    m_lock = std::move(lock);
    return true;
}

void Program::quit(int status)
{
    m_exitStatus = status;
    m_ending = true;
    QTimer::singleShot(0, this, &Program::finish);
}

void Program::finish()
{
    if (m_finished)
        return;
    // Troubles found by the last work (a save at close) are still told, unless the run
    // was ended from outside, where no one may be there to answer.
    m_flushScheduled = false;
    while (!m_terminated && !m_reports.isEmpty()) {
        const Report r = m_reports.takeFirst();
        ask(nullptr, r.text, QStringLiteral("Quorvel"), MsgButtons::Ok, MsgIcon::Exclamation);
    }
    m_finished = true;
    emit programFinished(m_exitStatus);
}

void Program::terminateRequested()
{
    if (m_finished)
        return;
    if (m_busy > 0) {
        m_terminatePending = true; // carried out when the pass or look-up has ended
        return;
    }
    m_terminated = true;
    // In the environment or point settings dialog nothing unconfirmed is saved.
    const QWidget *dialog = window(WindowId::Initialize);
    const bool inDialog = (dialog && dialog->isVisible()) || exists(WindowId::Setting);
    if (inDialog || (!exists(WindowId::CUI) && !exists(WindowId::GUI))) {
        quit(0);
        return;
    }
    const QWidget *graphic = window(WindowId::GUI);
    if (state.intViewMode != 0 && graphic && graphic->isVisible())
        unload(WindowId::GUI);
    else if (exists(WindowId::CUI))
        unload(WindowId::CUI);
    else
        unload(WindowId::GUI);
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
