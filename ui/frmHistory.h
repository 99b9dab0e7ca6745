#pragma once

#include "log/DailyLogReader.h"
#include "log/DaySummary.h"
#include "ui/Form.h"

#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;
class QStackedWidget;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QTreeWidget;

namespace quorvel
{

class DayReads;
class HistoryChart;
class LogReadTask;
class SpanChart;

// 接続履歴: one day of every point that appears in the day's log, as time lines coloured per
// pass, with the share of answered passes and the list of outages. The day's file is read
// once on a thread of its own; today's rows then take each pass of this run as it finishes.
// Modeless; it neither disables the view commands nor changes the monitoring.
class frmHistory : public Form<QWidget>
{
    Q_OBJECT
public:
    static constexpr WindowId Id = WindowId::History;
    explicit frmHistory(WindowHost &program);
    ~frmHistory() override;

    void Form_Load();

    QPushButton *cmdPrev = nullptr, *cmdNext = nullptr, *cmdSave = nullptr, *cmdKeep = nullptr;
    QDateEdit *txtDate = nullptr;
    QComboBox *cboSpan = nullptr; // 日 / 週 / 月
    QStackedWidget *pages = nullptr;
    SpanChart *picSpan = nullptr; // 週 / 月: a cell per day, a row per point
    QScrollArea *scrSpan = nullptr;
    QLabel *lblInfo = nullptr, *lblHint = nullptr, *lblOutages = nullptr;
    HistoryChart *picTimeline = nullptr;
    QScrollArea *scrTimeline = nullptr;
    QTreeWidget *lstOutages = nullptr;

    void showDay(QDate day);
    QDate day() const { return m_day; }
    bool loading() const { return m_read != nullptr || m_summary != nullptr; }
    // Days shown: 1 for the time lines of a day, 7 or 30 for the days up to the day chosen.
    int spanDays() const;
    const DayHistory &shown() const { return m_shown; }
    const SpanSummary &shownSpan() const { return m_span; }

    // The file name offered by 保存, in the working folder.
    QString proposedSavePath() const;
    // Asks where to save; tests answer instead of a file dialog. Empty means cancelled.
    std::function<QString(const QString &proposed)> askSavePath;
    // Writes the picture shown as PNG; false (and the user told why) when it cannot be
    // written. A name ending in ".csv" writes a table instead: of 日, the day's passes, on
    // the reading thread (exporting() until done; troubles are told then); of 週 / 月, the
    // figures of each point and day shown.
    bool saveTo(const QString &path);
    bool exporting() const { return m_export != nullptr; }

    void cmdPrev_Click();
    void cmdNext_Click();
    void cmdSave_Click();
    // ログの保存期間: a small dialog for [Log] KeepDays= of Options.ini.
    void cmdKeep_Click();
    // Saves the days of logs kept; false (and the user told why) when it cannot be saved.
    bool setKeepDays(int days);
    // A pass of this run has finished: today's rows take it.
    void passFinished();

private:
    QDate today() const;
    void pollReading();
    void compose();
    void fillOutages();
    void updateInfo();
    void exportDone();
    void spanChosen();
    void showSummary();
    void fillSummary(const SpanSummary &summary);
    void openDay(QDate day);
    QStringList pointNames() const;

    QDate m_day;
    std::unique_ptr<DayReads> m_read, m_summary;
    std::unique_ptr<LogReadTask> m_export;
    SpanSummary m_span;
    QString m_exportPath;
    QDate m_exportDay;
    QTimer *m_poll = nullptr;
    DayHistory m_file, m_shown;
    LogFileRead::Status m_status = LogFileRead::Read;
    int m_error = 0;
};

} // namespace quorvel
