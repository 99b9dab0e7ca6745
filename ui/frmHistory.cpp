/*
 * Shows the connection record of one day as time lines with a list of outages, or of the last 7 or
 * 30 days as a grid of days. showDay is the centre: the buttons, the date box and the span box
 * lead to it, and it starts a background reading that replaces the one before. A timer calls
 * pollReading, which takes finished results on the window's thread. For a day, m_file holds what
 * the log file gave, and compose joins it with this run's passes into m_shown, which the chart,
 * the list and the export messages' neighbours draw on. For a span, fillSummary puts the result in
 * m_span.
 */
#include "ui/frmHistory.h"

#include "log/CsvExport.h"
#include "log/DailyLog.h"
#include "log/DayCache.h"
#include "log/DaySummary.h"
#include "log/LogReadTask.h"
#include "log/LogRetention.h"
#include "core/SystemError.h"
#include "core/Vocabulary.h"
#include "monitor/RunHistory.h"
#include "ui/HistoryChart.h"
#include "ui/Mnemonic.h"
#include "ui/OutageList.h"
#include "ui/SpanChart.h"
#include "ui/Alerts.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLocale>
#include <QStackedWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSaveFile>
#include <QStandardPaths>
#include <QScrollArea>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cerrno>

namespace quorvel
{

namespace
{

// The path is as relative as the log folder's name, which suits the messages. The readings get it
// made absolute first.
QString logPathOf(QDate day)
{
    return dayLogPath(logFolderName(), day);
}

} // namespace

// Builds the widgets and connects them, but shows no day: m_day stays null until Form_Load calls
// showDay.
frmHistory::frmHistory(WindowHost &program) : Form(program, Id)
{
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(QStringLiteral("接続履歴"));
    setWindowFlags(Qt::Window);
    setFont(uiFont(9));
    auto *top = new QHBoxLayout;
    cmdPrev = new QPushButton(withKey(QStringLiteral("前日"), 'P'));
    txtDate = new QDateEdit;
    txtDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    txtDate->setCalendarPopup(true);
    cmdNext = new QPushButton(withKey(QStringLiteral("翌日"), 'N'));
    cboSpan = new QComboBox;
    // The order must match the table in spanDays, which turns the index into 1, 7 or 30. Adding
    // the first item selects it, which does not reach spanChosen because the signal is connected
    // further down.
    cboSpan->addItems({QStringLiteral("日"), QStringLiteral("週"), QStringLiteral("月")});
    cboSpan->setToolTip(QStringLiteral("一日の時間ごと、または直近 7 日・30 日の日ごと"));
    cmdSave = new QPushButton(withKey(QStringLiteral("保存"), 'S'));
    lblHint = new QLabel(QStringLiteral("ドラッグで拡大、ダブルクリックで一日全体"));
    lblHint->setForegroundRole(QPalette::PlaceholderText);
    top->addWidget(cmdPrev);
    top->addWidget(txtDate);
    top->addWidget(cmdNext);
    top->addWidget(cboSpan);
    top->addStretch(1);
    top->addWidget(cmdSave);
    lblInfo = new QLabel;
    lblInfo->setWordWrap(true);
    picTimeline = new HistoryChart;
    // Rows beyond what fits scroll: a day with many names never makes the window taller.
    scrTimeline = new QScrollArea;
    scrTimeline->setWidget(picTimeline);
    scrTimeline->setWidgetResizable(true);
    scrTimeline->setFrameShape(QFrame::NoFrame);
    scrTimeline->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrTimeline->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    lstOutages = new QTreeWidget;
    lstOutages->setHeaderLabels({QStringLiteral("監視ポイント"), QStringLiteral("開始"),
                                 QStringLiteral("終了"), QStringLiteral("長さ")});
    lstOutages->setRootIsDecorated(false);
    lstOutages->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lstOutages->header()->setStretchLastSection(false);
    // Both time columns are sized for the widest text, where 24:00:00 is the end of a day, plus 32
    // pixels of margin.
    const int timeWidth =
        lstOutages->fontMetrics().horizontalAdvance(QStringLiteral("24:00:00")) + 32;
    lstOutages->header()->resizeSection(1, timeWidth);
    lstOutages->header()->resizeSection(2, timeWidth);
    // 86399 seconds is one second short of a full day, so the column has room for a length of
    // hours, minutes and seconds.
    lstOutages->header()->resizeSection(
        3, lstOutages->fontMetrics().horizontalAdvance(durationText(86399)) + 32);
    auto *outagesCaption = lblOutages = new QLabel(QStringLiteral("障害の一覧"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lblInfo);
    picSpan = new SpanChart;
    scrSpan = new QScrollArea;
    scrSpan->setWidget(picSpan);
    scrSpan->setWidgetResizable(true);
    scrSpan->setFrameShape(QFrame::NoFrame);
    pages = new QStackedWidget;
    // Page 0 is the day and page 1 the span. spanChosen and saveTo rely on these numbers.
    pages->addWidget(scrTimeline);
    pages->addWidget(scrSpan);
    // Spare height is shared 3 to 2 between the charts and the outage list added below.
    layout->addWidget(pages, 3);
    auto *below = new QHBoxLayout;
    below->addWidget(outagesCaption);
    below->addSpacing(12);
    below->addWidget(lblHint);
    below->addStretch(1);
    cmdKeep = new QPushButton(withKey(QStringLiteral("ログの保存期間…"), 'K'));
    below->addWidget(cmdKeep);
    layout->addLayout(below);
    layout->addWidget(lstOutages, 2);
    const std::pair<QWidget *, const char *> names[] = {
        {cmdPrev, "cmdPrev"},         {txtDate, "txtDate"},      {cmdNext, "cmdNext"},
        {cmdSave, "cmdSave"},         {cmdKeep, "cmdKeep"},         {lblInfo, "lblInfo"},      {lblHint, "lblHint"},
        {picTimeline, "picTimeline"}, {scrTimeline, "scrTimeline"}, {lstOutages, "lstOutages"},
        {cboSpan, "cboSpan"},         {picSpan, "picSpan"},  {scrSpan, "scrSpan"}, {pages, "pages"}};
    for (const auto &[w, name] : names)
        w->setObjectName(QLatin1String(name));
    resize(780, 600);

    // Esc closes the window, as it closes every dialog; the charts' scroll areas take no
    // focus they would not show (their frames are off).
    scrTimeline->setFocusPolicy(Qt::NoFocus);
    scrSpan->setFocusPolicy(Qt::NoFocus);
    auto *closeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
    connect(cmdPrev, &QPushButton::clicked, this, &frmHistory::cmdPrev_Click);
    connect(cmdNext, &QPushButton::clicked, this, &frmHistory::cmdNext_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmHistory::cmdSave_Click);
    connect(cmdKeep, &QPushButton::clicked, this, &frmHistory::cmdKeep_Click);
    connect(cboSpan, &QComboBox::currentIndexChanged, this, &frmHistory::spanChosen);
    connect(picSpan, &SpanChart::dayChosen, this, &frmHistory::openDay);
    // Keeps the cell chosen in the grid in sight. The margins reach a full cell width and height
    // from its centre, so half a neighbouring cell shows on either side where there is one.
    connect(picSpan, &SpanChart::currentCellMoved, this, [this](const QRect &cell) {
        scrSpan->ensureVisible(cell.center().x(), cell.center().y(), cell.width(), cell.height());
    });
    // showDay sets m_day before it sets the date box, so its own change arrives here with d equal
    // to m_day and starts no second reading. A date picked by the user differs and goes on.
    connect(txtDate, &QDateEdit::dateChanged, this, [this](QDate d) {
        if (d != m_day)
            showDay(d);
    });
    connect(lstOutages, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        // Zooms to the outage with some of its surroundings.
        const qint32 from = item->data(1, Qt::UserRole).toInt();
        const qint32 to = item->data(2, Qt::UserRole).toInt();
        // Half the outage's length is added on both sides, but at least a minute. An outage from
        // 36000 to 36600 seconds is shown from 35700 to 36900; one of 10 seconds gets 60 seconds
        // on either side.
        const qint32 pad = std::max<qint32>((to - from) / 2, 60);
        picTimeline->setSpan(from - pad, to + pad);
    });
    program.whenPassRecorded(this, [this] { passFinished(); });
    m_poll = new QTimer(this);
    // Looks for results every 20 ms, but just while something is being read: the starters of a
    // reading start the timer and pollReading stops it.
    m_poll->setInterval(20);
    connect(m_poll, &QTimer::timeout, this, &frmHistory::pollReading);
    // The default answer is a file dialog with PNG chosen first. An empty path means the user
    // cancelled, and it is returned without an ending so that cmdSave_Click can tell.
    askSavePath = [this](const QString &proposed) {
        const QString png = QStringLiteral("PNG 画像 (*.png)"),
                      csv = QStringLiteral("CSV ファイル (*.csv)");
        QString chosen = png;
        QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存"), proposed,
                                                    png + QStringLiteral(";;") + csv, &chosen);
        // The type picked in the dialog gives the name its ending when it has none.
        if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
            path += chosen == csv ? QStringLiteral(".csv") : QStringLiteral(".png");
        return path;
    };
}

// Defined here because the header just declares DayReads and LogReadTask, and the unique_ptr
// members need the full types to delete them.
frmHistory::~frmHistory() = default;

void frmHistory::Form_Load()
{
    centreWhenShown();
    showDay(today());
}

// Takes the date from the monitoring's clock, so the window and the recorded passes agree on when
// a day ends.
QDate frmHistory::today() const
{
    return m_program.monitor().clock().now().date();
}

// Shows the given day, or today when the day lies ahead, in the view chosen in the span box. The
// result comes later through pollReading; until then the day view is empty with a loading text.
void frmHistory::showDay(QDate day)
{
    const QDate last = today();
    day = std::min(day, last);
    // Must come before setDate below, whose signal compares the new date with m_day.
    m_day = day;
    txtDate->setMaximumDate(last);
    txtDate->setDate(day);
    cmdNext->setEnabled(day < last);
    if (spanDays() > 1) {
        showSummary();
        return;
    }
    // A span still being read is dropped, or it would later put its notes over those of the day.
    m_summary.reset();
    // Undoes a zoom left over from the day shown before.
    picTimeline->setSpan(0, kSecondsPerDay);
    // Both histories are emptied at once, so nothing of the former day can be seen or combined
    // with the new one while the file is read.
    m_file = DayHistory(day);
    m_shown = DayHistory(day);
    lstOutages->clear();
    picTimeline->setHistory(&m_shown, QStringLiteral("読み込み中…"));
    lblInfo->setText(QStringLiteral("読み込み中…"));

    // Passes of this run are taken from the run's own record, the earlier ones from the file.
    const RunHistory::Day *run = m_program.runHistory().day(day);
    // The file counts up to fileUntil when this run has passes on that day, so that no pass is
    // shown twice. Without such passes the largest value sets no limit.
    const qint32 until = run ? run->fileUntil : std::numeric_limits<qint32>::max();
    const QString path = QDir::current().absoluteFilePath(logPathOf(day));
    // A day read before and not changed since comes from memory, without reading it again.
    m_read = std::make_unique<DayReads>(DayCache::shared(),
                                        QList<DayReads::Request>{{path, day, until}});
    m_poll->start(); // drops a reading under way
}

// No selection gives index -1, which is clamped to 0 and counts as one day.
int frmHistory::spanDays() const
{
    static constexpr int days[] = {1, 7, 30};
    return days[std::clamp(cboSpan->currentIndex(), 0, 2)];
}

// Starts the reading of the 7 or 30 days that end on m_day. fillSummary shows the result once
// pollReading finds it finished.
void frmHistory::showSummary()
{
    // A day's reading still under way is dropped; its end would call compose for a view that is
    // hidden.
    m_read.reset();
    QList<RunPart> parts;
    // This run's record is asked for the chosen day and the one before it, which covers a run that
    // went past midnight. The history is copied into the part, so passes recorded later do not
    // touch the reading.
    for (QDate d : {m_day, m_day.addDays(-1)})
        if (const RunHistory::Day *run = m_program.runHistory().day(d);
            run && d > m_day.addDays(-spanDays()))
            parts.append({d, run->history, run->fileUntil});
    // While a summary is under way the text is already there.
    if (!m_summary) {
        lblInfo->setText(QStringLiteral("読み込み中…"));
        lblInfo->setVisible(true);
    }
    const QString folder = QDir::current().absoluteFilePath(logFolderName());
    QList<DayReads::Request> days;
    // Goes from the oldest day to the newest. For a week ending on the 10th, k = 6 gives the 4th
    // and k = 0 the 10th.
    for (int k = spanDays() - 1; k >= 0; --k) {
        const QDate d = m_day.addDays(-k);
        // A day with a part from this run is read from its file up to that part's limit, the
        // others without one.
        qint32 until = std::numeric_limits<qint32>::max();
        for (const RunPart &p : parts)
            if (p.day == d)
                until = p.until;
        days.append({dayLogPath(folder, d), d, until});
    }
    // The days are read at once, several at a time; only those that changed from the files.
    m_summary = std::make_unique<DayReads>(DayCache::shared(), days, parts);
    m_poll->start();
}

void frmHistory::openDay(QDate day)
{
    // Set before the index changes: the change calls spanChosen, which shows m_day as it then
    // stands.
    m_day = day;
    cboSpan->setCurrentIndex(0); // the 日 view, on that day
    picTimeline->setFocus();
}

void frmHistory::fillSummary(const SpanSummary &s)
{
    // Kept in a member because the grid is given its address and saveTo later writes the same
    // figures as a table.
    m_span = s;
    picSpan->setSummary(&m_span, QStringLiteral("この期間の記録はありません。"));
    // The latest day is at the right edge: where the cells scroll, they show it.
    scrSpan->ensureVisible(picSpan->width(), 0, 0, 0);
    QStringList parts;
    if (s.rows.isEmpty())
        parts << QStringLiteral("この期間の記録はありません。");
    if (picSpan->hiddenRows() > 0)
        parts << hiddenRowsText(picSpan->hiddenRows());
    if (s.skipped > 0)
        parts << QStringLiteral("壊れた行を %1 行読み飛ばしました。").arg(s.skipped);
    // The hint about clicking a day appears when there is nothing more important to tell.
    if (parts.isEmpty())
        parts << QStringLiteral("日をクリックすると、その日の時間ごとの記録を表示します。");
    lblInfo->setText(parts.join(QLatin1Char('\n')));
    lblInfo->setVisible(true);
}

void frmHistory::spanChosen()
{
    const bool summary = spanDays() > 1;
    pages->setCurrentIndex(summary ? 1 : 0);
    lblOutages->setVisible(!summary);
    lstOutages->setVisible(!summary);
    lblHint->setVisible(!summary);
    // The reading for the former span is dropped here, so that showSummary puts up its loading
    // text again.
    m_summary.reset();
    showDay(m_day);
}

// The reading thread hands nothing back through the event loop: the window looks for the
// result itself, so the result is only ever touched after the reading is done.
void frmHistory::pollReading()
{
    // The three results are independent, and an export can end while a day or a span is being
    // read.
    if (m_export && m_export->finished())
        exportDone();
    if (m_summary && m_summary->finished()) {
        // The cache changes here only, on the window's thread.
        m_summary->keepIn(DayCache::shared());
        // An own copy, since the reading that made it is deleted before the summary is shown. By
        // then loading() is false again.
        const SpanSummary s = m_summary->summary();
        m_summary.reset();
        fillSummary(s);
    }
    // Checked before the day's reading is taken, so after a day has finished the timer ticks once
    // more, finds nothing left and stops.
    if (!m_read && !m_export && !m_summary)
        m_poll->stop();
    if (!m_read || !m_read->finished())
        return;
    m_read->keepIn(DayCache::shared());
    // A day's reading has a single request, so the first result is the one wanted. The shared
    // pointer keeps it alive after m_read is reset.
    const std::shared_ptr<const LogFileRead> read = m_read->reads().front();
    m_file = read->history;
    m_status = read->status;
    m_error = read->error;
    // Reset before compose, so that the window no longer counts as loading when the day appears.
    m_read.reset();
    compose();
}

void frmHistory::passFinished()
{
    // After midnight the day shown is no longer today: the next one may be picked.
    const QDate last = today();
    txtDate->setMaximumDate(last);
    cmdNext->setEnabled(m_day < last);
    if (spanDays() > 1) {
        // The span that holds this run's days follows its passes; the files come from memory.
        if (!m_summary && m_program.runHistory().day(m_day))
            showSummary();
        return;
    }
    // During a reading m_file is still empty, so nothing is composed yet. No pass is lost: the end
    // of the reading calls compose, which takes the run's record as it is then.
    if (!loading() && m_program.runHistory().day(m_day))
        compose();
}

// Starts again from m_file, which never holds this run's passes, so calling it after every pass
// adds none twice. The chart comes first because updateInfo asks it for its hidden rows, and the
// list is made from m_shown.
void frmHistory::compose()
{
    m_shown = m_file;
    if (const RunHistory::Day *run = m_program.runHistory().day(m_day))
        m_shown.append(run->history);
    picTimeline->setHistory(&m_shown, QStringLiteral("この日の記録はありません。"));
    fillOutages();
    updateInfo();
}

void frmHistory::fillOutages()
{
    QList<OutageLine> lines =
        outageLines(m_shown.rows(), m_program.options().current().downAfter, m_day == today());
    // A file with thousands of names could give as many lines: the first ones are listed and
    // the rest counted on a last line.
    const qsizetype left = std::max<qsizetype>(lines.size() - kOutageLinesLimit, 0);
    lines.resize(lines.size() - left);
    // Live, only the last lines change: the items before them stay as they are.
    const auto same = [](const QTreeWidgetItem *item, const OutageLine &l) {
        return item->data(0, Qt::UserRole).value<OutageLine>() == l;
    };
    int keep = 0;
    while (keep < lstOutages->topLevelItemCount() && keep < lines.size() &&
           same(lstOutages->topLevelItem(keep), lines[keep]))
        ++keep;
    // Goes backwards so that the remaining indexes stay valid. A taken item belongs to the caller,
    // hence the delete.
    for (int k = lstOutages->topLevelItemCount() - 1; k >= keep; --k)
        delete lstOutages->takeTopLevelItem(k);
    QList<QTreeWidgetItem *> items;
    for (const OutageLine &l : lines.sliced(keep)) {
        auto *item = new QTreeWidgetItem(
            {l.name, historyTimeText(l.start),
             l.going ? QStringLiteral("継続中") : historyTimeText(l.end),
             l.shortOutages > 0 ? shortOutagesText(l.shortOutages)
                                : historyLengthText(l.end - l.start)});
        // Column 0 carries the whole line for the comparison at the next filling; columns 1 and 2
        // carry the seconds that a double click zooms to.
        item->setData(0, Qt::UserRole, QVariant::fromValue(l));
        item->setData(1, Qt::UserRole, l.start);
        item->setData(2, Qt::UserRole, l.end);
        for (int c = 1; c < 4; ++c)
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        items << item;
    }
    if (left > 0)
        items << new QTreeWidgetItem({QStringLiteral("ほかに %1 件の障害があります。").arg(left)});
    lstOutages->addTopLevelItems(items);
}

// Gathers the notes about the day, one per line, and hides the label when there are none. It runs
// after the chart has its history, since the number of hidden rows comes from there.
void frmHistory::updateInfo()
{
    QStringList parts;
    const QString file = QDir::toNativeSeparators(logPathOf(m_day));
    switch (m_status) {
    case LogFileRead::Read:
    case LogFileRead::Cancelled:
    case LogFileRead::NotWritten:
        break;
    case LogFileRead::Missing:
        parts << QStringLiteral("この日のログファイル「%1」はありません。").arg(file);
        break;
    case LogFileRead::NotRegular:
        parts << QStringLiteral("「%1」は通常のファイルではないため読み込みません。").arg(file);
        break;
    // The limit is in bytes, and the shift by 20 turns it into MiB: 1 << 26 would read as 64.
    case LogFileRead::TooLarge:
        parts << QStringLiteral("「%1」は大きすぎるため、先頭の %2 MiB だけを表示しています。")
                     .arg(file)
                     .arg(kLogReadLimit >> 20);
        break;
    case LogFileRead::Failed:
        parts
            << QStringLiteral("「%1」を読み込めません（%2）。").arg(file, systemErrorText(m_error));
        break;
    }
    if (picTimeline->hiddenRows() > 0)
        parts << hiddenRowsText(picTimeline->hiddenRows());
    if (m_shown.skipped() > 0)
        parts << QStringLiteral("壊れた行を %1 行読み飛ばしました。").arg(m_shown.skipped());
    // Shown just for a day on which this run has passes; for other days the setting changes
    // nothing in what is seen.
    if (m_program.state().intLogging != 1 && m_program.runHistory().day(m_day))
        parts << QStringLiteral("ログの記録はオフです。この実行中の監視結果はログに残りません"
                                "が、ここには表示されます。");
    lblInfo->setText(parts.join(QLatin1Char('\n')));
    lblInfo->setVisible(!parts.isEmpty());
}

void frmHistory::exportDone()
{
    const LogFileRead r = m_export->result();
    // Cleared before a message is shown, so that a tick arriving while the box is open does not
    // find the same export again.
    m_export.reset();
    // Uses the day stored when the export began, as the user may have moved to another one since.
    const QString file = QDir::toNativeSeparators(logPathOf(m_exportDay));
    QString problem;
    switch (r.status) {
    case LogFileRead::Read:
    case LogFileRead::TooLarge:
    case LogFileRead::Cancelled:
        return;
    case LogFileRead::Missing:
        problem = QStringLiteral("この日のログファイル「%1」はありません。").arg(file);
        break;
    case LogFileRead::NotRegular:
        problem = QStringLiteral("「%1」は通常のファイルではないため読み込みません。").arg(file);
        break;
    case LogFileRead::Failed:
        problem = QStringLiteral("「%1」を読み込めません（%2）。").arg(file, systemErrorText(r.error));
        break;
    case LogFileRead::NotWritten:
        // Names the file being written, where the other messages name the log being read.
        problem = QStringLiteral("「%1」に保存できません（%2）。")
                      .arg(QDir::toNativeSeparators(m_exportPath), systemErrorText(r.error));
        break;
    }
    m_program.ask(this, problem, QStringLiteral("警告"));
}

QString frmHistory::proposedSavePath() const
{
    // The user's Pictures folder, where a picture is looked for; home while it is missing.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString last = m_day.toString(QStringLiteral("yyyyMMdd"));
    // A span's name holds its first and last day. For 7 days ending on the 10th, 1 - 7 = -6 days
    // gives the 4th.
    if (spanDays() > 1)
        return QDir(folder).absoluteFilePath(
            QStringLiteral("接続履歴-%1-%2.png")
                .arg(m_day.addDays(1 - spanDays()).toString(QStringLiteral("yyyyMMdd")), last));
    return QDir(folder).absoluteFilePath(QStringLiteral("接続履歴-%1.png").arg(last));
}

void frmHistory::cmdPrev_Click()
{
    showDay(m_day.addDays(-1));
}

void frmHistory::cmdNext_Click()
{
    // On the last day showDay limits the date to today, so the window never goes beyond it.
    showDay(m_day.addDays(1));
}

void frmHistory::cmdKeep_Click()
{
    auto *dlg = new QDialog(this);
    dlg->setObjectName(QStringLiteral("dlgKeepDays"));
    dlg->setWindowTitle(QStringLiteral("ログの保存期間"));
    // The dialog is opened without waiting and deletes itself when closed, so nothing here keeps a
    // pointer to it.
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    auto *spin = new QSpinBox;
    spin->setObjectName(QStringLiteral("spnKeepDays"));
    // 0 is the lowest value and is shown as the special text for keeping everything.
    spin->setRange(0, kKeepDaysMax);
    spin->setSpecialValueText(QStringLiteral("すべて残す"));
    spin->setSuffix(QStringLiteral(" 日"));
    spin->setValue(m_program.options().current().keepDays);
    auto *note = new QLabel(QStringLiteral(
        "日ごとのログファイル（LOG フォルダーの yyyymmdd.log）を何日分残すかを決めます。"
        "それより古いファイルは、起動したときと日付が変わったときに削除されます。"
        "時計が大きくずれているときは何も削除しません。"));
    note->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("更新"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("残す日数"), spin);
    auto *layout = new QVBoxLayout(dlg);
    layout->addWidget(note);
    layout->addLayout(form);
    layout->addWidget(buttons);
    dlg->resize(380, dlg->sizeHint().height());
    connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, dlg, [this, dlg, spin] {
        // Takes over a number that was typed but not yet committed. The dialog closes after a
        // successful save; otherwise it stays open with the value for another try.
        spin->interpretText();
        if (setKeepDays(spin->value()))
            dlg->accept();
    });
    dlg->open();
}

bool frmHistory::setKeepDays(int days)
{
    // Changes one field in a copy of the options in force, so the others are saved as they were.
    Options o = m_program.options().current();
    o.keepDays = days;
    if (FileResult r = m_program.options().save(o); !r) {
        m_program.ask(this, r.error, QStringLiteral("Quorvel"), MsgButtons::Ok, MsgIcon::Critical);
        return false;
    }
    return true;
}

void frmHistory::cmdSave_Click()
{
    const QString path = askSavePath(proposedSavePath());
    if (!path.isEmpty())
        saveTo(path);
}

QStringList frmHistory::pointNames() const
{
    // The point table's names as the log writes them, so that a line finds its row.
    QStringList points;
    for (int i = 0; i < kPointCount; ++i)
        points << logFieldText(m_program.state().strPoint[i][0]);
    return points;
}

// The ending .csv, in either case, chooses a table; other names get a PNG picture. For a day's
// table true means that the export has begun, and exportDone tells of later trouble.
bool frmHistory::saveTo(const QString &path)
{
    const bool csv = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
    if (csv && spanDays() > 1) {
        // What 週 / 月 shows, from memory.
        const QByteArray table = spanCsv(m_span, pointNames());
        // QSaveFile writes to a temporary file and replaces the target at commit. A failed or
        // short write leaves the loop of conditions before that, so an existing file keeps its
        // contents.
        QSaveFile file(path);
        // Cleared so that an old error is not reported as this one. When the failure sets none,
        // EIO stands in.
        errno = 0;
        if (file.open(QIODevice::WriteOnly) && file.write(table) == table.size() && file.commit())
            return true;
        const int error = errno ? errno : EIO;
        m_program.ask(this,
                      QStringLiteral("「%1」に保存できません（%2）。")
                          .arg(QDir::toNativeSeparators(path), systemErrorText(error)),
                      QStringLiteral("警告"));
        return false;
    }
    if (csv) {
        // One line per pass: the day's file is read again, on the reading thread.
        const QString log = QDir::current().absoluteFilePath(logPathOf(m_day));
        const QDate day = m_day;
        m_exportPath = path;
        m_exportDay = day;
        const QStringList points = pointNames();
        // Day, paths and names are captured by value because the task runs on another thread while
        // the window may change its own. The flag lets the export be cancelled.
        m_export = std::make_unique<LogReadTask>([log, day, path, points](const std::atomic<bool> &c) {
            return exportDailyLogCsv(log, day, path, points, &c);
        });
        m_poll->start();
        return true;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A picture that cannot be encoded writes nothing: an empty file must never pass for it.
    QWidget *shownPage = pages->currentIndex() == 0 ? static_cast<QWidget *>(picTimeline) : picSpan;
    // Encoded in memory before the target is opened. Grabbing the chart itself, not its scroll
    // area, also takes in the rows scrolled out of sight.
    const bool encoded = shownPage->grab().toImage().save(&buffer, "PNG");
    QSaveFile file(path);
    errno = 0;
    if (encoded && file.open(QIODevice::WriteOnly) && file.write(png) == png.size() &&
        file.commit())
        return true;
    // After a failed encoding errno says nothing about the cause, so EIO is reported.
    const int error = encoded && errno ? errno : EIO;
    m_program.ask(this,
                  QStringLiteral("「%1」に保存できません（%2）。")
                      .arg(QDir::toNativeSeparators(path), systemErrorText(error)),
                  QStringLiteral("警告"));
    return false;
}

} // namespace quorvel
