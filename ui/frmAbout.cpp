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

frmAbout::frmAbout(Program &program) : Form(program, Id, &program.activeView())
{
    setObjectName(QStringLiteral("frmAbout"));
    // A dialog of its view: no task bar entry of its own.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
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
    lblDescription = control<QLabel>(this, "lblDescription", 960, 960, 2685, 570);
    lblDescription->setWordWrap(true);
    lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextColor(lblDescription, Qt::black);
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
    lblDisclaimer->setText(
        QStringLiteral("本ソフトウェアは利用者ご自身の責任においてご使用ください。本ソフトウェアの"
                       "使用によって生じたいかなる損害についても、作者は一切の責任を負いません。"));
    cmdOK->setFocus();
}

// The separator: a grey line with a white line of two pixels over it.
void frmAbout::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter p(this);
    const int y = px(1680);
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    p.drawLine(px(120), y, px(3720), y);
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(px(120), y + 1, px(3720), y + 1);
}

void frmAbout::cmdOK_Click()
{
    close();
}

void frmAbout::Form_Unload()
{
    m_program.setViewCommandsEnabled(true);
}

} // namespace quorvel
