#include "ui/TrayIcon.h"

#include "ui/Form.h"
#include "core/Vocabulary.h"
#include "ui/Mnemonic.h"
#include "ui/PlainText.h"
#include "ui/ViewControl.h"
#include "ui/ViewDialogs.h"
#include "ui/WindowRegistry.h"

#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QTimer>

namespace quorvel
{

TrayIcon::TrayIcon(ViewControl &program) : m_program(program), m_menu(std::make_unique<QMenu>())
{
    m_menu->setObjectName(QStringLiteral("mnuTray"));
    m_menu->setFont(uiFont(9));
    auto item = [this](const char *name, const QString &caption) {
        QAction *a = m_menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    mnuTrayCUI = item("mnuTrayCUI", withKey(QStringLiteral("文字表示"), 'T'));
    mnuTrayGUI = item("mnuTrayGUI", withKey(QStringLiteral("画像表示"), 'G'));
    m_menu->addSeparator();
    mnuTrayExit = item("mnuTrayExit", withKey(QStringLiteral("終了"), 'X'));
    // The view shown has its mark, as in the views' own 表示 menu.
    auto *views = new QActionGroup(this);
    for (QAction *a : {mnuTrayCUI, mnuTrayGUI}) {
        a->setCheckable(true);
        views->addAction(a);
    }
    connect(mnuTrayCUI, &QAction::triggered, this, [this] { showView(false); });
    connect(mnuTrayGUI, &QAction::triggered, this, [this] { showView(true); });
    connect(mnuTrayExit, &QAction::triggered, this, &TrayIcon::exitProgram);
    connect(m_menu.get(), &QMenu::aboutToShow, this, &TrayIcon::refreshItems);
    refreshItems();
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
        m_icon = std::make_unique<QSystemTrayIcon>();
        connect(m_icon.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason r) {
                    if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
                        activate();
                });
        m_icon->setContextMenu(m_menu.get());
    }
    setLook(levelIcon(PassLevel::Normal), QStringLiteral("Quorvel"));
    // Shown by the tray as soon as there is one, also when it appears later.
    if (m_icon) {
        m_icon->show();
        // Looking for the tray grabs the X server; the end of the grab may wait in Qt's
        // output buffer until the next request, and until then the window manager cannot
        // map the views. Sent at once.
        QTimer::singleShot(0, this, [] { QGuiApplication::sync(); });
    }
}

TrayIcon::~TrayIcon()
{
    if (m_icon) {
        m_icon->hide();
        m_icon->setContextMenu(nullptr);
    }
}

void TrayIcon::setLook(const QIcon &icon, const QString &toolTip)
{
    m_iconNow = icon;
    m_toolTip = toolTip;
    if (m_icon) {
        m_icon->setIcon(icon);
        m_icon->setToolTip(literalToolTip(toolTip)); // names from the user's files
    }
}

QIcon TrayIcon::levelIcon(PassLevel level)
{
    static QIcon icons[4];
    QIcon &icon = icons[std::clamp(int(level), 0, 3)];
    if (!icon.isNull())
        return icon;
    // 正常 is the program icon as it is (blue); the others keep its light and shade in red
    // for 警告！, or in grey for the white of 未接続端末アリ and 監視できません.
    QImage image =
        applicationIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    if (level != PassLevel::Normal) {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() == 0)
                    continue;
                const int saturation = level == PassLevel::Warning ? c.hslSaturation() : 0;
                image.setPixelColor(x, y, QColor::fromHsl(0, saturation, c.lightness(), c.alpha()));
            }
        }
    }
    icon = QIcon(QPixmap::fromImage(image));
    return icon;
}

void TrayIcon::showPass(const PassReport &pass)
{
    m_level = pass.level;
    QStringList lines{QStringLiteral("Quorvel：") + levelWord(m_level)};
    for (const PointReport &p : pass.points) {
        if (p.outcome == Outcome::NotInUse)
            continue;
        QString line = pointText(p.name, p.address) + QStringLiteral("：") + outcomeWord(p.outcome);
        if (p.outcome == Outcome::Answered && p.rttMs >= 0)
            line += u' ' + rttText(p.rttMs);
        lines.append(line);
    }
    setLook(levelIcon(m_level), lines.join(u'\n'));
}

void TrayIcon::setCommandsEnabled(bool enabled)
{
    m_commandsEnabled = enabled;
    refreshItems();
}

QWidget *TrayIcon::networkDialog() const
{
    if (QWidget *w = m_program.windows().window(WindowId::Setting))
        return w;
    QWidget *w = m_program.windows().window(WindowId::Initialize);
    return w && w->isVisible() ? w : nullptr;
}

bool TrayIcon::hasView() const
{
    return m_program.windows().exists(WindowId::CUI) || m_program.windows().exists(WindowId::GUI);
}

void TrayIcon::refreshItems()
{
    // The views are hidden while a network dialog is open; before the first configuration
    // there is no view to show at all.
    const bool views = m_commandsEnabled && !networkDialog() && hasView();
    mnuTrayCUI->setEnabled(views);
    mnuTrayGUI->setEnabled(views);
    // At the first start 終了 is there at any time: no view exists to end the run.
    mnuTrayExit->setEnabled(m_commandsEnabled || m_program.firstStartUnfinished());
    const bool graphic = m_program.graphicViewActive();
    mnuTrayCUI->setChecked(!graphic);
    mnuTrayGUI->setChecked(graphic);
}

void TrayIcon::activate()
{
    QWidget *w = networkDialog();
    if (!w && !m_program.ending() && hasView())
        w = &m_program.activeView();
    if (!w)
        return;
    bringBack(*w);
    // A dialog the view opened comes back with it.
    if (QWidget *d = openViewDialog(m_program.windows()); d && w != networkDialog())
        bringBack(*d);
}

void TrayIcon::showView(bool graphic)
{
    refreshItems();
    if (!mnuTrayCUI->isEnabled() || m_program.ending())
        return;
    if (graphic != m_program.graphicViewActive())
        m_program.switchView(graphic);
    activate();
    refreshItems();
}

void TrayIcon::exitProgram()
{
    if (m_program.ending())
        return;
    // A first start not yet finished ends only once the user confirms, whatever is open.
    if (m_program.firstStartUnfinished()) {
        QWidget *over = m_program.windows().window(WindowId::Setting);
        if (!over)
            over = networkDialog();
        m_program.askQuitFirstStart(over);
        return;
    }
    if (!m_commandsEnabled)
        return;
    // From a network dialog nothing unconfirmed is saved; from a view it is the view's
    // own close, with both files written.
    if (networkDialog() || !hasView())
        m_program.quit(0);
    else
        m_program.activeView().close();
}

} // namespace quorvel
