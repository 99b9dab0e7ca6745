#include "ui/Program.h"

#include "config/PointTableFile.h"
#include "metrics/ListenAddress.h"
#include "metrics/ListenConsent.h"
#include "ui/Alerts.h"
#include "ui/DialogKeys.h"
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
#include <QDir>
#include <QTimer>

namespace quorvel
{

Program::Program(const Services &services)
    : m_services(services), m_runHistory(services.clock),
      m_monitor(std::make_unique<Monitor>(m_state, services.prober, services.resolver,
                                          services.clock, services.work)),
      m_run(m_state, *m_monitor, m_windows, *this, services.lockPath),
      m_alerts(std::make_unique<Alerts>(static_cast<ViewControl &>(*this), m_options))
{
    pressFocusedButtonsOnEnter();
    connect(&m_run, &RunLifecycle::runFinished, this, &Program::programFinished);
    connect(m_monitor.get(), &Monitor::troubleRaised, this, &Program::scheduleReports);
    connect(m_monitor.get(), &Monitor::passFinished, this, &Program::passFinished);
}

Program::~Program()
{
    // Windows still open when the run ends go without their unload handlers.
    m_run.setEnding();
    m_monitor->stop();
    m_windows.deleteAll();
    m_alerts.reset();
}

void Program::start()
{
    // Nothing in the working folder is read before the lock: a second program ends here.
    if (!m_run.holdInstanceLock()) {
        m_run.quit(m_run.lockRefusedStatus());
        return;
    }
    // Options.ini is read once; a file that cannot be used is told and the defaults apply.
    if (FileResult r = m_options.load(); !r)
        report(Trouble::LoadOptions, r.error);
    m_alerts->start();
    frmInitialize &f = window<frmInitialize>();
    if (m_windows.exists(WindowId::Initialize))
        f.show();
}

void Program::whenPassRecorded(QObject *context, std::function<void()> slot)
{
    connect(this, &Program::passRecorded, context, std::move(slot));
}

void Program::forget(WindowId id)
{
    m_windows.forget(id);
    if (m_windows.count() == 0)
        m_run.lastWindowGone();
}

QWidget &Program::activeView()
{
    if (m_state.graphicViewActive())
        return window<frmGUI>();
    return window<frmCUI>();
}

void Program::showInitialize()
{
    const bool loaded = m_windows.exists(WindowId::Initialize);
    frmInitialize &f = window<frmInitialize>();
    // Still loaded from an earlier visit: show the choices in force now.
    if (loaded)
        f.selectCurrentChoices();
    if (m_windows.exists(WindowId::Initialize))
        f.show();
}

void Program::showView(bool graphic)
{
    if (graphic)
        window<frmGUI>().show();
    else
        window<frmCUI>().show();
}

void Program::showStartView()
{
    showView(m_state.graphicViewAtStart());
}

void Program::switchView(bool graphic)
{
    m_state.intViewMode = graphic ? 1 : 0;
    QWidget &shown = graphic ? static_cast<QWidget &>(window<frmGUI>()) : window<frmCUI>();
    QWidget &hidden = graphic ? static_cast<QWidget &>(window<frmCUI>()) : window<frmGUI>();
    shown.show();
    hidden.hide();
    m_monitor->runPass();
}

void Program::applyInterval()
{
    if (m_monitor->ticksStarted())
        m_monitor->startTicks();
    if (m_windows.exists(WindowId::CUI))
        window<frmCUI>().setIntervalLabel(m_state.intInterval);
}

void Program::pointSettingsSaved()
{
    if (ending())
        return;
    window<frmCUI>().refreshRows();
    const bool first = m_state.intConfigured == 0;
    m_state.intConfigured = 1;
    showView(m_state.graphicViewActive());
    // The first configuration starts monitoring as a start with both files does; a later one
    // looks the names up again and runs a pass at once, the ticks going on as they were.
    if (first) {
        startPasses(*m_monitor);
    } else {
        m_monitor->resolveNames();
        m_monitor->runPass();
    }
    setViewCommandsEnabled(true);
}

void Program::setViewCommandsEnabled(bool enabled)
{
    m_alerts->setCommandsEnabled(enabled);
    // At the end of the run, views already gone are not created again for this.
    if (!ending() || m_windows.exists(WindowId::CUI))
        window<frmCUI>().setViewCommandsEnabled(enabled);
    if (!ending() || m_windows.exists(WindowId::GUI))
        window<frmGUI>().setViewCommandsEnabled(enabled);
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
    const auto cannotOpen = [this, parent = QPointer<QWidget>(parent), path = help.path] {
        ask(parent,
            QStringLiteral("ヘルプファイル「%1」を開けません。ブラウザで直接開いてください。")
                .arg(path),
            QStringLiteral("Quorvel"), MsgButtons::Ok, MsgIcon::Exclamation);
    };
    if (!m_services.openUrl) {
        cannotOpen();
        return;
    }
    m_services.openUrl(QUrl::fromLocalFile(help.path),
                       [this, cannotOpen, alive = QPointer<Program>(this)](bool opened) {
                           if (!opened && alive && !ending())
                               cannotOpen();
                       });
}

WindowGeometry Program::viewGeometry(bool graphic)
{
    return graphic ? window<frmGUI>().outerGeometry() : window<frmCUI>().outerGeometry();
}

void Program::passFinished(const PassReport &pass)
{
    // The view active when the pass began shows it; the other keeps what it showed.
    if (pass.graphic)
        showPass(static_cast<GraphicViewSink &>(window<frmGUI>()), pass);
    else
        showPass(static_cast<TextViewSink &>(window<frmCUI>()), pass);
    m_runHistory.record(pass);
    emit passRecorded();
    m_alerts->passDone(pass);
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
    m_monitor->troubles().raise(kind, text);
    scheduleReports();
}

void Program::startMetricsFromOptions()
{
    const Options &o = m_options.current();
    if (o.metricsListen.isEmpty())
        return;
    ListenAddress address;
    SourceNetworks allow;
    // What cannot be read is told by applyMetrics(), as for an address that cannot be bound.
    if (parseListenAddress(o.metricsListen, address, nullptr) &&
        parseSourceNetworks(o.metricsAllow, allow, nullptr)) {
        ListenConsent consent(QDir::currentPath());
        if (!consent.given(address, allow)) {
            const QString question =
                QStringLiteral("Options.ini でメトリクスの待ち受けアドレスが指定されています。") +
                ListenConsent::question(address, allow);
            if (ask(nullptr, question, QStringLiteral("Quorvel"), MsgButtons::OkCancelSafe) !=
                MsgAnswer::Ok) {
                report(Trouble::Metrics,
                       QStringLiteral("「%1」での待ち受けに同意がなかったため、メトリクスは提供"
                                      "しません。メトリクス設定で変えられます。")
                           .arg(address.text()));
                return;
            }
            consent.give(address, allow);
        }
    }
    applyMetrics(o.metricsListen);
}

void Program::applyMetrics(const QString &address)
{
    if (!m_metricsListener)
        return;
    QString error;
    if (m_metricsListener(address, &error)) {
        m_monitor->troubles().clear(Trouble::Metrics);
        return;
    }
    report(Trouble::Metrics, error + QStringLiteral("メトリクスなしで監視を続けます。"));
}

void Program::scheduleReports()
{
    if (m_flushScheduled || !m_monitor->troubles().pending())
        return;
    m_flushScheduled = true;
    QTimer::singleShot(0, this, &Program::flushReports);
}

void Program::flushReports()
{
    m_flushScheduled = false;
    // At the end of the run the last troubles are told by the run itself, before it ends.
    if (m_run.ending())
        return;
    // A box the user is answering keeps the application modal: later, once it is answered.
    if (m_boxesOpen > 0 || m_monitor->passRunning())
        return; // shown when the box that is open now or the pass has ended
    QWidget *parent = nullptr;
    for (WindowId id : {WindowId::Setting, WindowId::Initialize, WindowId::GUI, WindowId::CUI})
        if (QWidget *w = m_windows.window(id); w && w->isVisible() && !parent)
            parent = w;
    // Troubles come from work nobody asked for at that moment: their boxes wait beside the
    // window for the user to turn to them, and the keys go on going where they went.
    while (m_monitor->troubles().pending()) {
        const Troubles::Report r = m_monitor->troubles().takeNext();
        m_services.messages.post(parent, r.text, QStringLiteral("Quorvel"), MsgIcon::Exclamation);
    }
}

void Program::showReportsNow(QWidget *parent)
{
    m_flushScheduled = false;
    // Each box runs its own event loop, in which the run may end and the window go.
    const QPointer<QWidget> guarded(parent);
    while (m_monitor->troubles().pending()) {
        const Troubles::Report r = m_monitor->troubles().takeNext();
        ask(guarded.data(), r.text, QStringLiteral("Quorvel"), MsgButtons::Ok,
            MsgIcon::Exclamation);
    }
}

bool Program::firstStartUnfinished() const
{
    return m_state.intConfigured == 0 && !ending();
}

bool Program::askQuitFirstStart(QWidget *parent)
{
    const MsgAnswer answer =
        ask(parent, QStringLiteral("設定を中止して Quorvel を終了しますか？"),
            QStringLiteral("確認"), MsgButtons::YesNo, MsgIcon::Question);
    if (ending())
        return true; // ended from outside meanwhile
    if (answer != MsgAnswer::Yes)
        return false;
    // Nothing of the first start has been written: the files stay as they are (none).
    m_run.quit(0);
    return true;
}

void Program::quit(int status)
{
    m_run.quit(status);
}

} // namespace quorvel
