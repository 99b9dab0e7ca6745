#include "ui/frmInitialize.h"

#include "config/BrokenFiles.h"
#include "config/FileMessages.h"
#include "config/ModuleIPCheck.h"
#include "config/PointRows.h"
#include "config/PointTableFile.h"
#include "config/SettingsFile.h"
#include "run/RunFolder.h"
#include "run/RunStart.h"
#include "ui/Controls.h"
#include "ui/DialogKeys.h"
#include "ui/Frame.h"
#include "ui/Mnemonic.h"
#include "ui/WindowPlacement.h"
#include "ui/frmSetting.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace quorvel
{

namespace
{

struct Option {
    int index;
    const char *caption;
    double left, width;
};

template <size_t N>
void makeGroup(QGroupBox *frame, const char *name, QRadioButton *(&buttons)[N],
               std::initializer_list<Option> options, frmInitialize *form,
               void (frmInitialize::*handler)(int))
{
    QList<QRadioButton *> group;
    for (const Option &o : options) {
        auto *b = control<QRadioButton>(frame, indexed(name, o.index), o.left, 240, o.width, 255,
                                        QString::fromUtf8(o.caption));
        buttons[o.index] = b;
        group << b;
        const int index = o.index;
        QObject::connect(b, &QRadioButton::toggled, form, [form, handler, index](bool on) {
            if (on)
                (form->*handler)(index);
        });
    }
    makeOptionGroup(group);
}

} // namespace

frmInitialize::frmInitialize(WindowHost &program) : Form(program, Id)
{
    setObjectName(QStringLiteral("frmInitialize"));
    setWindowTitle(QStringLiteral("ネットワーク環境設定"));
    // No minimise or maximise button; the close box is refused: the two buttons are the
    // only way out.
    setWindowFlags(fixedWindowFlags(false));
    setFont(uiFont(9));
    // Taller than the bare choices by the Internet host's row.
    setFixedSize(px(4935), px(5115));

    lblTitle = control<QLabel>(this, "lblTitle", 600, 240, 3615, 255,
                               QStringLiteral("ネットワーク環境を設定してください。"));
    lblTitle->setAlignment(Qt::AlignCenter);
    fraTerm =
        control<Frame>(this, "fraTerm", 240, 720, 4335, 615, QStringLiteral("監視する端末数量"));
    makeGroup(fraTerm, "optTerm", optTerm,
              {{1, "1台", 480, 735}, {2, "2台", 1680, 735}, {0, "なし", 2880, 735}}, this,
              &frmInitialize::optTerm_Click);
    fraRTR = control<Frame>(this, "fraRTR", 240, 1440, 4335, 615, QStringLiteral("ルーター"));
    makeGroup(fraRTR, "optRTR", optRTR, {{0, "あり", 480, 855}, {1, "なし", 2400, 855}}, this,
              &frmInitialize::optRTR_Click);
    fraPRT = control<Frame>(this, "fraPRT", 240, 2160, 4335, 615,
                            QStringLiteral("ネットワークプリンタ"));
    makeGroup(fraPRT, "optPRT", optPRT, {{0, "あり", 480, 855}, {1, "なし", 2400, 735}}, this,
              &frmInitialize::optPRT_Click);
    fraDHCP =
        control<Frame>(this, "fraDHCP", 240, 2880, 4335, 615, QStringLiteral("DHCPサーバ機能"));
    makeGroup(fraDHCP, "optDHCP", optDHCP,
              {{0, "利用している", 480, 1335}, {1, "利用していない", 2400, 1575}}, this,
              &frmInitialize::optDHCP_Click);
    lblInternet = control<QLabel>(this, "lblInternet", 240, 3660, 2055, 255,
                                  QStringLiteral("インターネットの確認先"));
    lblInternet->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtInternet = control<QLineEdit>(this, "txtInternet", 2400, 3600, 2175, 375);
    txtInternet->setMaxLength(15);
    lblInternet->setBuddy(txtInternet);
    cmdSetting =
        control<QPushButton>(this, "cmdSetting", 2040, 4320, 975, 495, withKey(QStringLiteral("環境設定"), 'S'));
    // Wide enough for the caption with its Alt key, 「キャンセル(C)」.
    cmdCancel =
        control<QPushButton>(this, "cmdCancel", 3450, 4320, 1125, 495, withKey(QStringLiteral("キャンセル"), 'C'));

    // Tab order: cmdSetting, cmdCancel, fraDHCP and its buttons, then the other groups and
    // the Internet host.
    QWidget *order[] = {cmdSetting, cmdCancel, optDHCP[0], optDHCP[1], optTerm[1],
                        optTerm[2], optTerm[0], optRTR[0],  optRTR[1],  optPRT[0],
                        optPRT[1],  txtInternet};
    for (size_t k = 0; k + 1 < std::size(order); ++k)
        setTabOrder(order[k], order[k + 1]);

    useDialogKeys(this, cmdSetting, cmdCancel);
    connect(cmdSetting, &QPushButton::clicked, this, &frmInitialize::cmdSetting_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmInitialize::cmdCancel_Click);
}

void frmInitialize::selectCurrentChoices()
{
    const PublicModule &s = m_program.state();
    auto select = [](auto &buttons, int value) {
        const int n = int(std::size(buttons));
        if (value >= 0 && value < n) {
            buttons[value]->setChecked(true);
        } else {
            // A hand-edited value without a button: show none of the group selected.
            for (QRadioButton *b : buttons)
                b->setAutoExclusive(false), b->setChecked(false), b->setAutoExclusive(true);
        }
    };
    select(optTerm, s.vntTermCount);
    select(optRTR, s.vntRouter);
    select(optPRT, s.vntPrinter);
    select(optDHCP, s.intDHCP);
}

void frmInitialize::Form_Load()
{
    // 1. A second copy ends at once, silently, touching nothing.
    if (!m_program.run().holdInstanceLock()) {
        m_program.run().quit(m_program.run().lockRefusedStatus());
        unloadForm();
        return;
    }
    // 2. (The close button is absent: see the window flags.)
    // 3. The log folder, when there is no entry of that name.
    if (const QString trouble = prepareLogFolder(); !trouble.isEmpty())
        m_program.report(Trouble::Log, trouble);
    cmdSetting->setFocus();
    PublicModule &s = m_program.state();
    if (s.intConfigured == 1) {
        centreWhenShown();
        selectCurrentChoices();
        fillInternetHost();
        return;
    }
    if (SettingsExist() && PointTableExists()) {
        startMonitoring();
        return;
    }
    centreWhenShown();
    optTerm[0]->setChecked(true);
    s.vntTermCount = 0;
    optRTR[0]->setChecked(true);
    s.vntRouter = 0;
    optPRT[0]->setChecked(true);
    s.vntPrinter = 0;
    optDHCP[0]->setChecked(true);
    s.applyDefaultSettings();
    s.intConfigured = 0;
    fillInternetHost();
}

// The host in force; the built-in one while the point table names none that can be sent to.
void frmInitialize::fillInternetHost()
{
    const QString host = m_program.state().strPoint[0][1];
    txtInternet->setText(CheckIPFormat(host) != 0 ? host : QString::fromLatin1(kInternetAddress));
}

// Both configuration files are there: load them, run the first pass, start the timer and
// open the view used last. The window itself is never shown. A file that cannot be used
// ends the run, or is set aside when the user chooses to start afresh.
void frmInitialize::startMonitoring()
{
    PublicModule &s = m_program.state();
    if (FileResult r = LoadSettings(s, true); !r) {
        if (!setAsideOrEnd(kSettingsFileName, r, QStringLiteral("既定の設定で監視を始めます")))
            return;
        s.applyDefaultSettings();
    }
    if (FileResult r = LoadPointTable(s, true); !r) {
        if (setAsideOrEnd(kPointTableFileName, r,
                          QStringLiteral("ネットワーク環境と監視ポイントを初めから設定します")))
            showFirstStart();
        return;
    }
    s.intConfigured = 1;
    startPasses(m_program.monitor());
    m_program.showStartView();
    unloadForm();
}

// The network environment dialog of a first start, with the settings in force.
void frmInitialize::showFirstStart()
{
    centreWhenShown();
    selectCurrentChoices();
    m_program.state().intConfigured = 0;
    fillInternetHost();
}

// Nothing has been written when this is asked. Returns false when the run ends.
bool frmInitialize::setAsideOrEnd(const QString &fileName, const FileResult &failure,
                                  const QString &afresh)
{
    auto end = [this](const QString &text) {
        m_program.ask(nullptr, text + QStringLiteral("\nQuorvelを終了します。"),
                      QStringLiteral("Quorvel"), MsgButtons::Ok, MsgIcon::Critical);
        m_program.run().quit(1);
        unloadForm();
        return false;
    };
    // Only a file that was read can be set aside; one that cannot be read stays as it is.
    if (!failure.malformed)
        return end(failure.error);
    const MsgAnswer answer = m_program.ask(
        nullptr,
        failure.error +
            QStringLiteral("\n\nファイルを直してから起動し直すときは「終了」を選んでください"
                           "（何も書き込みません）。\n「ファイルを移して続ける」を選ぶと、この"
                           "ファイルを別の名前で残したうえで、") +
            afresh + u'。',
        QStringLiteral("Quorvel"), MsgButtons::QuitOrStartAfresh, MsgIcon::Critical);
    // Ended from outside while the box was open: nothing is moved, nothing written.
    if (m_program.run().ending()) {
        unloadForm();
        return false;
    }
    if (answer != MsgAnswer::StartAfresh) {
        m_program.run().quit(1);
        unloadForm();
        return false;
    }
    QString aside;
    if (FileResult r = setAsideBrokenFile(fileName, m_program.monitor().clock().now(), &aside); !r)
        return end(r.error);
    m_program.ask(nullptr,
                  QStringLiteral("設定ファイル「%1」を「%2」に移しました。\n%3。")
                      .arg(shownPath(fileName), shownPath(aside), afresh),
                  QStringLiteral("Quorvel"), MsgButtons::Ok, MsgIcon::None);
    if (m_program.run().ending()) {
        unloadForm();
        return false;
    }
    return true;
}

void frmInitialize::optTerm_Click(int index)
{
    m_program.state().vntTermCount = index;
}
void frmInitialize::optRTR_Click(int index)
{
    m_program.state().vntRouter = index;
}
void frmInitialize::optPRT_Click(int index)
{
    m_program.state().vntPrinter = index;
}
void frmInitialize::optDHCP_Click(int index)
{
    m_program.state().intDHCP = int16_t(index);
}

void frmInitialize::cmdSetting_Click()
{
    // The same rule as every other address of the point table; the row itself is written
    // only when the point settings are saved, so that their Cancel undoes this too.
    const QString host = txtInternet->text().trimmed();
    if (CheckIPFormat(host) == 0) {
        m_program.ask(this, internetHostWarning(), QStringLiteral("警告"), MsgButtons::Ok,
                      MsgIcon::Exclamation);
        txtInternet->setFocus();
        txtInternet->selectAll();
        return;
    }
    frmSetting &settings = m_program.window<frmSetting>();
    settings.internetHost = host;
    settings.show();
    hide();
}

void frmInitialize::closeRefused()
{
    if (isVisible() && m_program.firstStartUnfinished())
        m_program.askQuitFirstStart(this);
}

void frmInitialize::cmdCancel_Click()
{
    // Continuing needs a configuration in force; at the first start (also when only the
    // point table file was found) the only way out is to quit.
    if (m_program.state().intConfigured == 1) {
        if (m_program.ask(this, QStringLiteral("現在の設定を継続します。"), QStringLiteral("確認"),
                          MsgButtons::OkCancel, MsgIcon::None) == MsgAnswer::Ok) {
            m_program.showStartView();
            unloadForm();
        }
        return;
    }
    if (m_program.ask(
            this, QStringLiteral("ネットワーク環境が設定されていません。このまま終了しますか？"),
            QStringLiteral("確認"), MsgButtons::OkCancel, MsgIcon::None) == MsgAnswer::Ok)
        unloadForm();
}

} // namespace quorvel
