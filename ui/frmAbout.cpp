/*
 * Shows the program's version and disclaimer in a small dialog of fixed size owned by the view
 * that is active when it is constructed. The constructor lays out the controls, Form_Load then
 * fills in the texts and turns the view commands off, and Form_Unload turns them on again. Those
 * two steps must stay paired, or the view would be left without its commands.
 */
#include "ui/frmAbout.h"

#include "core/Version.h"
#include "ui/Controls.h"
#include "ui/SystemColors.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace quorvel
{

frmAbout::frmAbout(WindowHost &program) : Form(program, Id, &program.activeView())
{
    setObjectName(QStringLiteral("frmAbout"));
    // A dialog of its view: no task bar entry of its own.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The dialog does not block its view, so input still reaches it; the view commands are held
    // back by Form_Load instead.
    setModal(false);
    setFont(uiFont(9));
    setFixedSize(px(3855), px(2520));
    cmdOK = control<QPushButton>(this, "cmdOK", 2880, 240, 855, 495, QStringLiteral("OK"));
    picIcon = control<QLabel>(this, "picIcon", 240, 240, 480, 480);
    picIcon->setPixmap(applicationIcon().pixmap(32, 32));
    setBackground(picIcon, menuColor());
    lblTitle = control<QLabel>(this, "lblTitle", 960, 240, 1485, 240);
    setTextColor(lblTitle, Qt::black);
    lblVersion = control<QLabel>(this, "lblVersion", 960, 600, 1485, 225);
    // Three lines of the description need more than 570 twips in a Japanese face; the
    // label reaches further down, still above the separator.
    lblDescription = control<QLabel>(this, "lblDescription", 960, 960, 2685, 615);
    lblDescription->setWordWrap(true);
    lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextColor(lblDescription, Qt::black);
    // Starts at 1800, below the separator that paintEvent draws at 1680, and ends at 2385 of the
    // dialog's 2520 twips.
    lblDisclaimer = control<QLabel>(this, "lblDisclaimer", 240, 1800, 3375, 585);
    lblDisclaimer->setWordWrap(true);
    lblDisclaimer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextColor(lblDisclaimer, Qt::black);
    setTabOrder(cmdOK, picIcon);
    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
}

void frmAbout::Form_Load()
{
    m_program.setViewCommandsEnabled(false);
    const QString title = QStringLiteral("Quorvel");
    setWindowTitle(title + QStringLiteral("のﾊﾞｰｼﾞｮﾝ情報"));
    lblVersion->setText(
        QStringLiteral("Version： %1.%2.%3").arg(versionMajor).arg(versionMinor).arg(versionPatch));
    lblTitle->setText(title);
    lblDescription->setText(
        QStringLiteral("ネットワークリソースの接続状況を監視・モニタリングするためのツールです。"));
    lblDisclaimer->setText(QStringLiteral(
        "本ソフトウェアは無保証です。使用により生じた損害について作者は責任を負いません。"));
    // The dialog is still hidden at this point; Qt remembers the request and OK has the focus once
    // the dialog becomes active.
    cmdOK->setFocus();
}

// The separator, etched: a grey line with a white line right below it.
void frmAbout::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter p(this);
    // The + 1 counts both end columns: a line from column 8 to column 248 is 241 pixels wide.
    const int y = px(1680), left = px(120), width = px(3720) - left + 1;
    p.fillRect(left, y, width, 1, QColor(0x80, 0x80, 0x80));
    p.fillRect(left, y + 1, width, 1, Qt::white);
}

void frmAbout::cmdOK_Click()
{
    // OK leaves through close(), as Escape does in reject(), so both take the same way out.
    close();
}

void frmAbout::Form_Unload()
{
    m_program.setViewCommandsEnabled(true);
}

} // namespace quorvel
