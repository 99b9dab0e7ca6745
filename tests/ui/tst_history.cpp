/*
 * Checks the history window against day logs whose content is known: the timeline of a day, the
 * grid of a week or month, the outage list, saving, and the removal of old logs. A test writes
 * files under LOG, starts the program from a UiFixture, opens the window with openHistory() and
 * reads its widgets or pixels. Days are read in the background, so after a change of day or span
 * the results count only once loading() is false. Passes of the run itself come from moving
 * f.clock and calling tick(). outageGrouping needs no program and feeds a DayHistory directly.
 */
#include "UiFixture.h"
#include "log/DailyLog.h"
#include "log/DayCache.h"
#include "ui/HistoryChart.h"
#include "ui/SpanChart.h"
#include "core/Vocabulary.h"
#include "ui/OutageList.h"
#include "ui/frmCUI.h"
#include "ui/frmGUI.h"
#include "ui/frmHistory.h"

#include <QTemporaryDir>
#include <QAction>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QSpinBox>
#include <QComboBox>
#include <QStackedWidget>
#include <QLocale>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QApplication>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeWidget>

#include <sys/stat.h>

using namespace quorvel;

namespace
{

const QDate kYesterday(2004, 3, 31); // the fixture's clock stands at 2004/04/01 9:05:03

qint32 at(int h, int m)
{
    return h * 3600 + m * 60;
}

// A day at one pass a minute: pc01 answers but for 6:00–6:30, logs nothing from 12:00 to
// 13:00 and has no address from 13:00 to 14:00; router fails from 20:00 to 20:10.
QByteArray knownDay()
{
    QByteArray log;
    // 1440 passes. pc01 has a line in 1440 - 60 = 1380 of them and fails in 30 + 60 = 90, which
    // leaves 1290 answered; the router has 1440 lines and 1430 answered. Shares, outage minutes
    // and CSV line counts in the tests below follow from these numbers, so changing an hour here
    // changes them too.
    for (qint32 t = 0; t < kSecondsPerDay; t += 60) {
        const QString stamp = formatLogDateTime(QDateTime(kYesterday, QTime(0, 0).addSecs(t)));
        const QString fail = QStringLiteral("接続が確認できませんでした。");
        log += QByteArray(75, '-') + "\r\n 0 \r\n";
        if (t < at(12, 0) || t >= at(13, 0)) {
            // The failure text is the same as for a host that does not answer; the address field
            // alone makes it an unknown host.
            if (t >= at(13, 0) && t < at(14, 0))
                log += formatLogLine({stamp, "pc01", "Unknown Host", fail});
            else if (t >= at(6, 0) && t < at(6, 30))
                log += formatLogLine({stamp, "pc01", "192.168.1.20", fail});
            else
                log += formatLogLine({stamp, "pc01", "192.168.1.20"});
        }
        if (t >= at(20, 0) && t < at(20, 10))
            log += formatLogLine({stamp, "ルーター", "192.168.1.1", fail});
        else
            log += formatLogLine({stamp, "ルーター", "192.168.1.1"});
        // Not a line in the log's form: it must be skipped and counted, without adding a pass or a
        // row.
        if (t == at(7, 0))
            log += "2004/03/31 7:00:00  damaged\r\n";
    }
    return log;
}

void writeKnownDay()
{
    QDir().mkdir("LOG");
    WorkDir::write("LOG/20040331.log", knownDay());
}

bool viewCommandsEnabled(Program &p)
{
    for (MonitorView *v : {static_cast<MonitorView *>(&p.window<frmCUI>()),
                           static_cast<MonitorView *>(&p.window<frmGUI>())})
        for (QMenu *m : {v->mnuFile, v->mnuType, v->mnuSet, v->mnuHelp})
            if (!m->menuAction()->isEnabled())
                return false;
    return true;
}

frmHistory &openHistory(UiFixture &f)
{
    f.program->window<frmCUI>().mnuHistory->trigger();
    frmHistory &h = f.program->window<frmHistory>();
    // QTRY_VERIFY leaves the enclosing function with a plain return, which does not compile in one
    // that returns a reference. Inside the lambda it does; a timeout is still recorded as a
    // failure, and the window is returned all the same.
    [&] { QTRY_VERIFY(!h.loading()); }();
    return h;
}

// A configured program whose log folder holds the known day (yesterday), with the window open
// on today.
frmHistory &openOnKnownDay(UiFixture &f)
{
    f.writeConfig();
    writeKnownDay();
    f.program->start();
    return openHistory(f);
}

} // namespace

// The tests with a program build their own UiFixture, but DayCache::shared() is one for the whole
// process, so weekAndMonth measures its file reads as differences and not from zero.
class TestHistory : public QObject
{
    Q_OBJECT
private slots:
    void timelineColours_data();
    void timelineColours();
    void outagesAndNotes();
    void fromBothViewsWithoutTouchingMonitoring();
    void hoverDragAndDoubleClick();
    void todayLive_data();
    void todayLive();
    void pastMidnight();
    void save();
    void fileThatIsNotRegular();
    void drawnByShare();
    void manyNames();
    void logsKept();
    void weekAndMonth();
    void saveSpan();
    void spanReadable_data();
    void spanReadable();
    void outageGrouping_data();
    void outageGrouping();
    void namesAsPlainText();
    void clockSetBack_data();
    void clockSetBack();
};

void TestHistory::timelineColours_data()
{
    QTest::addColumn<qint32>("from");
    QTest::addColumn<qint32>("to");
    QTest::addColumn<int>("row");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QColor>("colour");
    // Row 0 is pc01 and row 1 the router, in the order in which they first appear in the log. An
    // empty state gives the colour for time without a pass.
    const QColor ok = historyColor(PassState::Answered),
                 down = historyColor(PassState::NotAnswered),
                 unknown = historyColor(PassState::UnknownHost), none = historyColor(std::nullopt);
    const qint32 day = kSecondsPerDay;
    QTest::newRow("answered at night") << 0 << day << 0 << QTime(3, 0) << ok;
    QTest::newRow("not answered") << 0 << day << 0 << QTime(6, 15) << down;
    QTest::newRow("answered again") << 0 << day << 0 << QTime(9, 0) << ok;
    QTest::newRow("no pass logged") << 0 << day << 0 << QTime(12, 30) << none;
    QTest::newRow("unknown host") << 0 << day << 0 << QTime(13, 30) << unknown;
    QTest::newRow("evening") << 0 << day << 0 << QTime(22, 0) << ok;
    QTest::newRow("second row answered") << 0 << day << 1 << QTime(19, 0) << ok;
    // Ten minutes are a thin strip on a bar of 86400 s; 20:05 is its middle, farthest from both
    // edges.
    QTest::newRow("ten minutes on a whole day") << 0 << day << 1 << QTime(20, 5) << down;
    QTest::newRow("zoomed, in the outage") << at(6, 0) << at(7, 0) << 0 << QTime(6, 29) << down;
    QTest::newRow("zoomed, after it") << at(6, 0) << at(7, 0) << 0 << QTime(6, 31) << ok;
}

void TestHistory::timelineColours()
{
    QFETCH(qint32, from);
    QFETCH(qint32, to);
    QFETCH(int, row);
    QFETCH(QTime, time);
    QFETCH(QColor, colour);
    UiFixture f;
    frmHistory &h = openOnKnownDay(f);
    h.cmdPrev->click();
    QCOMPARE(h.day(), kYesterday);
    QTRY_VERIFY(!h.loading());
    QCOMPARE(h.shown().rows().size(), 2);
    // The span is set before pointAt(), which maps a time to a pixel by the span in force.
    h.picTimeline->setSpan(from, to);
    const QImage image = h.picTimeline->grab().toImage();
    const QPoint p = h.picTimeline->pointAt(row, QTime(0, 0).secsTo(time));
    QCOMPARE(image.pixelColor(p).name(), colour.name());
}

void TestHistory::outagesAndNotes()
{
    UiFixture f;
    frmHistory &h = openOnKnownDay(f);
    h.txtDate->setDate(kYesterday); // typed into the date field
    QTRY_VERIFY(!h.loading());
    QStringList rows;
    for (int i = 0; i < h.lstOutages->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = h.lstOutages->topLevelItem(i);
        rows << QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join('|');
    }
    // The points come one after the other, each with its outages in time order. The hour of
    // unknown host is an outage, while the hour without passes from 12:00 is not.
    QCOMPARE(rows, (QStringList{"pc01|6:00:00|6:30:00|30分00秒", "pc01|13:00:00|14:00:00|1時間00分00秒",
                                "ルーター|20:00:00|20:10:00|10分00秒"}));
    // 1290 / 1380, about 0.935: the hour without passes is missing from both sides of the share.
    QCOMPARE(h.shown().rows()[0].answeredShare(), (1440.0 - 60 - 30 - 60) / (1440 - 60));
    QVERIFY(h.lblInfo->text().contains("壊れた行を 1 行読み飛ばしました。"));
    // A day without a file says so; the day after today is not offered.
    h.cmdPrev->click();
    QTRY_VERIFY(!h.loading());
    QVERIFY(h.lblInfo->text().contains("この日のログファイル「LOG/20040330.log」はありません。"));
    QVERIFY(h.shown().isEmpty());
    // Two clicks with no wait between them: the second replaces a reading that may still run, and
    // the window has to end up on the later day.
    h.cmdNext->click();
    h.cmdNext->click();
    QTRY_VERIFY(!h.loading());
    QCOMPARE(h.day(), QDate(2004, 4, 1));
    QVERIFY(!h.cmdNext->isEnabled());
}

void TestHistory::fromBothViewsWithoutTouchingMonitoring()
{
    UiFixture f;
    f.writeConfig();
    f.program->start();
    const int batches = f.prober.batches;
    const QByteArray settings = WorkDir::read("Quorvel.ini");
    f.program->window<frmCUI>().mnuHistory->trigger();
    frmHistory &h = f.program->window<frmHistory>();
    QVERIFY(h.isVisible());
    QVERIFY(!h.isModal());
    QVERIFY(viewCommandsEnabled(*f.program));
    f.program->window<frmGUI>().mnuHistory->trigger(); // the same window, raised
    QCOMPARE(&f.program->window<frmHistory>(), &h);
    QCOMPARE(f.prober.batches, batches);
    QCOMPARE(WorkDir::read("Quorvel.ini"), settings);
    h.close();
    UiFixture::settle();
    QVERIFY(!f.program->windows().exists(WindowId::History));
    QVERIFY(viewCommandsEnabled(*f.program));
    // Ending the run closes the window with the others.
    f.program->window<frmCUI>().mnuHistory->trigger();
    QVERIFY(f.program->windows().exists(WindowId::History));
    f.program->window<frmCUI>().close();
    UiFixture::settle();
    QVERIFY(!f.program->windows().exists(WindowId::History));
}

void TestHistory::hoverDragAndDoubleClick()
{
    UiFixture f;
    frmHistory &h = openOnKnownDay(f);
    h.cmdPrev->click();
    QTRY_VERIFY(!h.loading());
    HistoryChart *c = h.picTimeline;
    // The gap runs from the first missing pass to the next one logged, 12:00 to 13:00. The point
    // (1, 1) below lies on no bar and gives no text.
    QVERIFY(c->toolTipAt(c->pointAt(0, at(12, 30))).contains("記録なし\n12:00:00～13:00:00"));
    QVERIFY(c->toolTipAt(QPoint(1, 1)).isEmpty());

    const QPoint a = c->pointAt(1, at(18, 0)), b = c->pointAt(1, at(21, 0));
    QTest::mousePress(c, Qt::LeftButton, {}, a);
    QTest::mouseMove(c, b);
    QTest::mouseRelease(c, Qt::LeftButton, {}, b);
    // A pixel of the whole day can stand for minutes: a bar of a little over 300 pixels gives up
    // to 86400 / 300 = 288 s, just under the 300 s allowed here.
    QVERIFY(qAbs(c->spanFrom() - at(18, 0)) < 300);
    QVERIFY(qAbs(c->spanTo() - at(21, 0)) < 300);
    QTest::mouseDClick(c, Qt::LeftButton, {}, c->pointAt(1, at(19, 0)));
    QCOMPARE(c->spanFrom(), 0);
    QCOMPARE(c->spanTo(), kSecondsPerDay);

    // Zoomed in, the hover names the time to a few seconds and the run around it.
    c->setSpan(at(6, 0), at(7, 0));
    const QString tip = c->toolTipAt(c->pointAt(0, at(6, 15) + 20));
    QVERIFY2(tip.contains("pc01（192.168.1.20）") && tip.contains("6:15:") &&
                 tip.contains("応答なし") && tip.contains("6:00:00～6:30:00"),
             qPrintable(tip));
}

void TestHistory::todayLive_data()
{
    QTest::addColumn<int>("logging");
    QTest::newRow("logging on") << 1;
    QTest::newRow("logging off") << 0;
}

void TestHistory::todayLive()
{
    // Today's file up to this run, then each pass of this run: nothing twice, nothing missing.
    QFETCH(int, logging);
    UiFixture f;
    // The last argument switches logging on or off. With it on, this run's passes are also in the
    // file; with it off, they are in memory only. The counts below have to be the same either way.
    f.writeConfig(settingsFile(5, 0, 2, 0, 0, 1, logging));
    QDir().mkdir("LOG");
    QByteArray earlier;
    for (qint32 t = at(8, 0); t <= at(9, 0); t += 60)
        earlier +=
            QByteArray(75, '-') + "\r\n 0 \r\n" +
            formatLogLine({formatLogDateTime(QDateTime(QDate(2004, 4, 1), QTime(0, 0).addSecs(t))),
                           "pc01", "127.0.0.2"});
    WorkDir::write("LOG/20040401.log", earlier);
    f.program->start(); // one pass at 9:05:03
    frmHistory &h = openHistory(f);
    const HistoryRow *pc = h.shown().row("pc01");
    QVERIFY(pc);
    // 8:00 to 9:00 inclusive is 61 passes from the file, and 9:05:03 is the one of this run.
    // Counting the run's pass from both file and memory would give 63 with logging on.
    QCOMPARE(pc->passes, 61 + 1);
    QCOMPARE(h.shown().rows().size(), 6);
    QCOMPARE(h.shown().rows()[0].name, QString("pc01"));
    f.prober.answering.removeAll("127.0.0.2");
    for (int k = 0; k < 3; ++k) {
        f.clock.current = f.clock.current.addSecs(5);
        f.program->monitor().tick();
    }
    pc = h.shown().row("pc01");
    // The passes come at 9:05:08, 9:05:13 and 9:05:18, which makes 62 + 3 = 65; the open run
    // begins at the first of them, not at the last answered pass.
    QCOMPARE(pc->passes, 65);
    QCOMPARE(pc->runs.last().state, PassState::NotAnswered);
    QCOMPARE(pc->runs.last().start, at(9, 5) + 8);
    // Silent since the start: the Internet host, pc02, the printer; pc01 since 9:05:08.
    QCOMPARE(h.lstOutages->topLevelItemCount(), 4);
    QCOMPARE(h.lstOutages->topLevelItem(3)->text(0), QString("pc01"));
    QCOMPARE(h.lstOutages->topLevelItem(3)->text(1), QString("9:05:08"));
    QCOMPARE(h.lstOutages->topLevelItem(3)->text(2), QString("継続中"));
    // Passes at 9:05:03, :08, :13, :18, each covering 5 s.
    QCOMPARE(h.lstOutages->topLevelItem(0)->text(3), QString("20秒"));
    QCOMPARE(h.lblInfo->text().contains("ログの記録はオフです"), logging == 0);
    QCOMPARE(h.shown().skipped(), 0);
}

void TestHistory::pastMidnight()
{
    // Logging off: what this run saw of each day stays with that day.
    UiFixture f;
    f.writeConfig(settingsFile(5, 0, 2, 0, 0, 1, 0));
    // Set before start(), so that the first pass falls at 23:59:55, five seconds before the day
    // ends.
    f.clock.current = QDateTime(QDate(2004, 4, 1), QTime(23, 59, 55));
    f.program->start();
    frmHistory &h = openHistory(f);
    QVERIFY(!h.cmdNext->isEnabled());
    f.clock.current = QDateTime(QDate(2004, 4, 2), QTime(0, 0, 5));
    f.program->monitor().tick();
    QCOMPARE(h.day(), QDate(2004, 4, 1));
    QCOMPARE(h.shown().row("pc01")->passes, 1);
    QVERIFY(h.cmdNext->isEnabled());
    h.cmdNext->click();
    QTRY_VERIFY(!h.loading());
    // With no log file, this pass can only come from what the run kept in memory, held apart for
    // each date: 5 s after midnight here, 86395 s below.
    QCOMPARE(h.shown().row("pc01")->passes, 1);
    QCOMPARE(h.shown().row("pc01")->runs.first().start, 5);
    h.cmdPrev->click();
    QTRY_VERIFY(!h.loading());
    QCOMPARE(h.shown().row("pc01")->passes, 1);
    QCOMPARE(h.shown().row("pc01")->runs.first().start, at(23, 59) + 55);
}

void TestHistory::save()
{
    UiFixture f;
    frmHistory &h = openOnKnownDay(f);
    h.cmdPrev->click();
    QTRY_VERIFY(!h.loading());
    QString proposed;
    const QString target = f.dir.path() + "/out.png";
    h.askSavePath = [&](const QString &p) {
        proposed = p;
        return target;
    };
    // Proposed in the user's Pictures folder, as the desktop names it.
    QTemporaryDir config;
    const QString pictures = config.path() + "/写真";
    QVERIFY(QDir().mkpath(pictures));
    QFile dirs(config.path() + "/user-dirs.dirs");
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_PICTURES_DIR=\"" + QFile::encodeName(pictures) + "\"\n");
    dirs.close();
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    // Qt finds the Pictures folder through user-dirs.dirs in this folder. The variable is set just
    // for the click, and no check stands before it is put back, as a failed one would return and
    // leave it changed for later tests.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    h.cmdSave->click();
    // qgetenv() gives an empty result for unset as well as for empty, and an empty XDG_CONFIG_HOME
    // counts as unset, so removing it restores both cases.
    if (configHome.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", configHome);
    QCOMPARE(proposed, pictures + "/接続履歴-20040331.png");
    QImage saved;
    QVERIFY(saved.load(target, "PNG"));
    QCOMPARE(saved.size(), h.picTimeline->size() * h.picTimeline->devicePixelRatioF());
    QCOMPARE(saved.pixelColor(h.picTimeline->pointAt(0, at(6, 15))).name(),
             historyColor(PassState::NotAnswered).name());
    QVERIFY(f.boxes.shown.isEmpty());
    // Cancelled: nothing written, nothing said. A folder that is not there: the user is told.
    h.askSavePath = [](const QString &) { return QString(); };
    h.cmdSave->click();
    QVERIFY(f.boxes.shown.isEmpty());
    QVERIFY(!h.saveTo(f.dir.path() + "/missing/out.png"));
    QCOMPARE(f.boxes.shown.size(), 1);
    QVERIFY(f.boxes.shown[0].text.startsWith("「" + f.dir.path() +
                                             "/missing/out.png」に保存できません（"));
    QCOMPARE(f.boxes.shown[0].title, QString("警告"));

    // The same day as a table, one line per point per pass, written on the reading thread.
    const QString table = f.dir.path() + "/out.csv";
    QVERIFY(h.saveTo(table));
    // saveTo() returns true as soon as the table is handed over; the file is complete only when
    // exporting() turns false. For the same reason the missing folder below gives true first and
    // the message box later, unlike the picture above.
    QTRY_VERIFY(!h.exporting());
    const QByteArray csv = WorkDir::read(table);
    QVERIFY(csv.startsWith("\xEF\xBB\xBF日時,"));
    // Header, 1380 lines of pc01 and 1440 of the router, 2821 in all. The hour without passes and
    // the damaged line add nothing.
    QCOMPARE(csv.count("\r\n"), 1 + (1440 - 60) + 1440);
    // 番号 is the point's row in the point table; a name that is in none has none.
    QVERIFY(csv.contains("\r\n2004/03/31 6:15:00,2,pc01,192.168.1.20,応答なし\r\n"));
    QVERIFY(csv.contains("\r\n2004/03/31 20:05:00,,ルーター,192.168.1.1,応答なし\r\n"));
    QCOMPARE(f.boxes.shown.size(), 1);
    QVERIFY(h.saveTo(f.dir.path() + "/missing/out.csv"));
    QTRY_VERIFY(!h.exporting());
    QCOMPARE(f.boxes.shown.size(), 2);
    QVERIFY(f.boxes.shown[1].text.startsWith("「" + f.dir.path() +
                                             "/missing/out.csv」に保存できません（"));
}

void TestHistory::fileThatIsNotRegular()
{
    UiFixture f;
    f.writeConfig();
    QDir().mkdir("LOG");
    // Opening a named pipe to read waits for a writer, and none comes here. The window has to look
    // at the kind of file first, or loading() would not end and the wait below would time out.
    QCOMPARE(::mkfifo("LOG/20040331.log", 0600), 0);
    f.program->start();
    frmHistory &h = openHistory(f);
    h.cmdPrev->click();
    QTRY_VERIFY(!h.loading());
    QVERIFY(h.lblInfo->text().contains(
        "「LOG/20040331.log」は通常のファイルではないため読み込みません。"));
}

void TestHistory::drawnByShare()
{
    // A printer that drops one pass in 50 at a 2 s interval, all day.
    UiFixture f;
    f.writeConfig();
    QDir().mkdir("LOG");
    const QString fail = QStringLiteral("接続が確認できませんでした。");
    QByteArray log;
    for (qint32 t = 0; t < kSecondsPerDay; t += 2) {
        QStringList fields{formatLogDateTime(QDateTime(kYesterday, QTime(0, 0).addSecs(t))),
                           "プリンター", "192.168.1.50"};
        // Misses fall at 14 s, 114 s and so on, 100 s apart: 864 of 43200 passes, a share answered
        // of 0.98.
        if ((t / 2) % 50 == 7)
            fields << fail;
        log += QByteArray(75, '-') + "\r\n 0 \r\n" + formatLogLine(fields);
    }
    WorkDir::write("LOG/20040331.log", log);
    f.program->start();
    frmHistory &h = openHistory(f);
    h.cmdPrev->click();
    QTRY_VERIFY(!h.loading());
    HistoryChart *c = h.picTimeline;
    const QString green = historyColor(PassState::Answered).name(),
                  red = historyColor(PassState::NotAnswered).name();
    // Pixel columns along the bar: its middle, and whether any pixel above the middle is red.
    const auto scan = [&](qint32 from, qint32 to) {
        const QImage image = c->grab().toImage();
        const QPoint first = c->pointAt(0, from), last = c->pointAt(0, to - 1);
        QString middle, ticks;
        for (int x = first.x(); x <= last.x(); ++x) {
            const QString m = image.pixelColor(x, first.y()).name();
            middle += m == green ? 'g' : m == red ? 'r' : '?';
            bool tick = false;
            for (int y = first.y() - 10; y < first.y(); ++y)
                tick = tick || image.pixelColor(x, y).name() == red;
            ticks += tick ? 'r' : '.';
        }
        return std::pair(middle, ticks);
    };
    const auto [dayMiddle, dayTicks] = scan(0, kSecondsPerDay);
    QVERIFY(dayMiddle.size() > 300);
    QCOMPARE(dayMiddle.count('g'), dayMiddle.size()); // mostly answered everywhere
    // With a miss every 100 s, almost any column of the whole day holds one and gets a tick,
    // though its middle stays green. The tenth left over is for columns that fall between two
    // misses.
    QVERIFY2(dayTicks.count('r') > dayTicks.size() * 9 / 10, qPrintable(dayTicks));
    QVERIFY(h.shown().rows()[0].answeredShare() > 0.97);

    // Zoomed to an hour, each of its 36 misses is a red pass of its own.
    c->setSpan(at(10, 0), at(11, 0));
    const auto [hourMiddle, hourTicks] = scan(at(10, 0), at(11, 0));
    QCOMPARE(hourMiddle.count('?'), 0);
    // Cutting at the green columns and dropping empty parts leaves the red stretches: 3600 / 100 =
    // 36. Two neighbouring misses that ran together would give fewer.
    QCOMPARE(hourMiddle.split('g', Qt::SkipEmptyParts).size(), 36);
    QVERIFY(hourMiddle.count('g') > hourMiddle.size() * 8 / 10);
}

void TestHistory::manyNames()
{
    // A file of 5,000 names, one pass each, every other one failed.
    UiFixture f;
    f.writeConfig();
    QDir().mkdir("LOG");
    QByteArray log;
    for (int k = 0; k < 5000; ++k) {
        QStringList fields{formatLogDateTime(QDateTime(kYesterday, QTime(0, 0).addSecs(2 * k))),
                           QStringLiteral("n%1").arg(k, 6, 10, QLatin1Char('0')), "192.168.1.9"};
        if (k % 2)
            fields << QStringLiteral("接続が確認できませんでした。");
        log += QByteArray(75, '-') + "\r\n 0 \r\n" + formatLogLine(fields);
    }
    WorkDir::write("LOG/20040331.log", log);
    f.program->start();
    frmHistory &h = openHistory(f);
    const int height = h.height();
    h.cmdPrev->click();
    QTRY_VERIFY(!h.loading());
    UiFixture::settle();
    QCOMPARE(h.shown().rows().size(), 5000);
    HistoryChart *c = h.picTimeline;
    QCOMPARE(c->shownRows(), HistoryChart::kShownRowsLimit);
    QCOMPARE(c->hiddenRows(), 5000 - HistoryChart::kShownRowsLimit);
    QVERIFY2(h.lblInfo->text().contains(QStringLiteral("ほかに %1 の監視ポイントの記録があります")
                                            .arg(5000 - HistoryChart::kShownRowsLimit)),
             qPrintable(h.lblInfo->text()));
    // The window keeps its size; the rows scroll, down to the last one shown.
    QCOMPARE(h.height(), height);
    QScrollBar *bar = h.scrTimeline->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    UiFixture::settle();
    // The last shown row is k = 299 with a limit of 300 rows. Its only pass is at 2 * 299 = 598 s,
    // and as 299 is odd it failed. A change of kShownRowsLimit needs the new number here as well.
    const QPoint last = c->mapTo(h.scrTimeline->viewport(),
                                 c->pointAt(HistoryChart::kShownRowsLimit - 1, 2 * 299));
    QVERIFY(h.scrTimeline->viewport()->rect().contains(last));
    // Its one failed pass, a second on the whole day: a red tick on its bar.
    const QImage seen = h.scrTimeline->viewport()->grab().toImage();
    bool tick = false;
    for (int y = last.y() - 10; y < last.y(); ++y)
        tick = tick || seen.pixelColor(last.x(), y) == historyColor(PassState::NotAnswered);
    QVERIFY(tick);
    // The outages: the first ones listed, the rest counted.
    QCOMPARE(h.lstOutages->topLevelItemCount(), kOutageLinesLimit + 1);
    QCOMPARE(h.lstOutages->topLevelItem(kOutageLinesLimit)->text(0),
             QStringLiteral("ほかに %1 件の障害があります。").arg(2500 - kOutageLinesLimit));
}

void TestHistory::weekAndMonth()
{
    UiFixture f;
    frmHistory &h = openOnKnownDay(f);
    QVERIFY(QTest::qWaitForWindowExposed(&h));
    const int reads = DayCache::shared().fileReads();
    // 週 chosen from the list by keys.
    h.cboSpan->setFocus();
    QTest::keyClick(h.cboSpan, Qt::Key_Down);
    QCOMPARE(h.cboSpan->currentIndex(), 1);
    QTRY_VERIFY(!h.loading());
    QCOMPARE(h.pages->currentIndex(), 1);
    QVERIFY(!h.lstOutages->isVisible());
    SpanChart *c = h.picSpan;
    QCOMPARE(c->dayCount(), 7);
    // Tab goes from 保存 straight to the picture, through no stop that shows nothing.
    h.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&h));
    h.cmdSave->setFocus(Qt::TabFocusReason);
    QTest::keyClick(h.cmdSave, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(c));
    QCOMPARE(h.shownSpan().days.last(), QDate(2004, 4, 1)); // the latest day at the right edge
    // The order of rows in a span is not taken for granted; -1 means that the name is in none.
    const auto rowOf = [&h](const QString &name) {
        for (int r = 0; r < h.shownSpan().rows.size(); ++r)
            if (h.shownSpan().rows[r].name == name)
                return r;
        return -1;
    };
    // Cells are addressed by row and day, where day 0 is the earliest. In this week 6 is today, 5
    // yesterday with the known log and 4 a day without a file.
    const auto tip = [c](int row, int day) { return c->toolTipAt(c->cellRect(row, day).center()); };
    // A pixel of a cell away from the share written in it.
    const auto colour = [c](int row, int day) {
        return c->grab().toImage().pixelColor(c->cellRect(row, day).topLeft() + QPoint(3, 3)).name();
    };
    const int pc = rowOf("pc01"), router = rowOf("ルーター");
    QVERIFY(pc >= 0 && router >= 0);
    // Yesterday: answered shares and outage minutes (pc01's hour with no pass is no outage).
    QVERIFY2(tip(pc, 5).contains("2004/03/31（水）\n応答あり 93.5%（1380 回中 1290 回）\n障害 90分（最長 " +
                                 durationText(3600) + "）"),
             qPrintable(tip(pc, 5)));
    // 1430 of 1440 is 99.3 %, as 1290 of 1380 is 93.5 % above; pc01's 90 minutes are 30 without an
    // answer and 60 without an address, the longer being 3600 s.
    QVERIFY(tip(router, 5).contains("応答あり 99.3%（1440 回中 1430 回）\n障害 10分（最長 " +
                                    durationText(600) + "）"));
    QVERIFY(tip(router, 4).endsWith("2004/03/30（火）\n記録なし（この日のログファイルはありません）"));
    QVERIFY(tip(pc, 6).endsWith("障害なし")); // today: this run's pass
    QCOMPARE(colour(pc, 5), shareColor(0.935).name());
    QCOMPARE(colour(router, 5), shareColor(0.993).name());
    QCOMPARE(colour(router, 4), historyColor(std::nullopt).name());
    QCOMPARE(colour(pc, 6), historyColor(PassState::Answered).name());
    QVERIFY(shareColor(0.935) != shareColor(0.993) && shareColor(0.993) != shareColor(1.0));
    const int firstReads = DayCache::shared().fileReads();
    QCOMPARE(firstReads, reads + 1); // yesterday's; today's was read when the window opened

    // A click on yesterday's cell opens it in 日.
    QTest::mouseClick(c, Qt::LeftButton, {}, c->cellRect(pc, 5).center());
    QCOMPARE(h.cboSpan->currentIndex(), 0);
    QCOMPARE(h.day(), kYesterday);
    QTRY_VERIFY(!h.loading());
    QCOMPARE(h.pages->currentIndex(), 0);
    QCOMPARE(h.shown().rows().size(), 2);
    h.cboSpan->setCurrentIndex(2); // 月, ending yesterday
    QTRY_VERIFY(!h.loading());
    QCOMPARE(c->dayCount(), 30);
    QCOMPARE(h.shownSpan().days.last(), kYesterday);
    QVERIFY(tip(rowOf("ルーター"), 29).contains("応答あり 99.3%"));
    // By keys: the day before the latest, opened with Enter; the date over a column too.
    c->setFocus();
    QTest::keyClick(c, Qt::Key_Left);
    QCOMPARE(c->currentDay(), 28);
    QTest::keyClick(c, Qt::Key_Return);
    QCOMPARE(h.cboSpan->currentIndex(), 0);
    QCOMPARE(h.day(), kYesterday.addDays(-1));
    QTRY_VERIFY(!h.loading());
    h.cboSpan->setCurrentIndex(1);
    QTRY_VERIFY(!h.loading());
    QCOMPARE(h.shownSpan().days.last(), kYesterday.addDays(-1));
    QTest::mouseClick(c, Qt::LeftButton, {}, c->dateRect(6).center());
    QCOMPARE(h.day(), kYesterday.addDays(-1));
    QCOMPARE(h.cboSpan->currentIndex(), 0);
    QTRY_VERIFY(!h.loading());
    // Five more views of the same days, none of which read a file: an unchanged one is served from
    // the cache.
    QCOMPARE(DayCache::shared().fileReads(), firstReads);
    // ... until one changes.
    h.cmdNext->click();
    QTRY_VERIFY(!h.loading());
    QFile file("LOG/20040331.log");
    QVERIFY(file.open(QIODevice::Append));
    // One pass at the end of the day turns 1380 and 1290 into 1381 and 1291. Only this file may be
    // read again, and once for both views, hence firstReads + 1 also after going back to 日.
    file.write(QByteArray(75, '-') + "\r\n 0 \r\n" +
               formatLogLine({"2004/03/31 23:59:59", "pc01", "192.168.1.20"}));
    file.close();
    h.cboSpan->setCurrentIndex(1);
    QTRY_VERIFY(!h.loading());
    QCOMPARE(DayCache::shared().fileReads(), firstReads + 1);
    QVERIFY(tip(rowOf("pc01"), 6).contains("1381 回中 1291 回"));
    h.cboSpan->setCurrentIndex(0);
    QTRY_VERIFY(!h.loading());
    QCOMPARE(DayCache::shared().fileReads(), firstReads + 1);
    QCOMPARE(h.shown().row("pc01")->passes, 1440 - 60 + 1);
}

void TestHistory::saveSpan()
{
    // 月 as shown, as a picture and as a table of each point's days.
    UiFixture f;
    frmHistory &h = openOnKnownDay(f);
    h.cboSpan->setCurrentIndex(2);
    QTRY_VERIFY(!h.loading());
    // Thirty days ending on 1 April begin on 3 March: 29 days of March and one of April.
    QVERIFY(h.proposedSavePath().endsWith("/接続履歴-20040303-20040401.png"));
    const QString png = f.dir.path() + "/month.png";
    QVERIFY(h.saveTo(png));
    QImage saved;
    QVERIFY(saved.load(png, "PNG"));
    SpanChart *c = h.picSpan;
    QCOMPARE(saved.size(), c->size() * c->devicePixelRatioF());
    int router = -1;
    for (int r = 0; r < h.shownSpan().rows.size(); ++r)
        if (h.shownSpan().rows[r].name == "ルーター")
            router = r;
    QVERIFY(router >= 0);
    // Column 28 is 31 March, as 29 is today. The corner is scaled because the saved picture counts
    // device pixels while cellRect() does not.
    const QPoint cell = c->cellRect(router, 28).topLeft() + QPoint(3, 3);
    QCOMPARE(saved.pixelColor(cell * c->devicePixelRatioF()).name(), shareColor(0.993).name());

    const QString table = f.dir.path() + "/month.csv";
    QVERIFY(h.saveTo(table));
    QVERIFY(!h.exporting()); // from memory, at once
    const QByteArray csv = WorkDir::read(table);
    QVERIFY(csv.startsWith("\xEF\xBB\xBF日付,番号,監視ポイント,アドレス,回数,応答あり,応答率(%),障害(分),最長の障害(秒)\r\n"));
    // A row gets a line for all 30 days, with or without passes. The number of rows is taken from
    // the window, since the run's own points are among them.
    QCOMPARE(csv.count("\r\n"), 1 + 30 * int(h.shownSpan().rows.size()));
    QVERIFY(csv.contains("\r\n2004/03/31,2,pc01,192.168.1.20,1380,1290,93.5,90,3600\r\n"));
    QVERIFY(csv.contains("\r\n2004/03/31,,ルーター,192.168.1.1,1440,1430,99.3,10,600\r\n"));
    // No passes gives a count of 0 and empty fields, not a share of 0 %.
    QVERIFY(csv.contains("\r\n2004/03/30,,ルーター,192.168.1.1,0,,,,\r\n"));
    QVERIFY(f.boxes.shown.isEmpty());
    // This table is written within the call, so a failure is known at once, while the day's table
    // reports it later.
    QVERIFY(!h.saveTo(f.dir.path() + "/missing/month.csv"));
    QCOMPARE(f.boxes.shown.size(), 1);
    QVERIFY(f.boxes.shown[0].text.startsWith("「" + f.dir.path() + "/missing/month.csv」に保存できません（"));
}

void TestHistory::spanReadable_data()
{
    // The window as wide as 1280 px at scale 1, and at scale 2 (half as many device-independent
    // pixels), with names longer than there is room for.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("span");
    QTest::newRow("月 at 1280") << 1280 << 2;
    QTest::newRow("月 at scale 2") << 620 << 2;
    QTest::newRow("週 at scale 2") << 620 << 1;
}

void TestHistory::spanReadable()
{
    QFETCH(int, width);
    QFETCH(int, span);
    UiFixture f;
    f.writeConfig();
    QDir().mkdir("LOG");
    QByteArray log;
    for (qint32 t = 0; t < kSecondsPerDay; t += 3600) {
        log += QByteArray(75, '-') + "\r\n 0 \r\n";
        for (const char *name : {"経理部 2 階 ネットワークプリンター（カラー）", "pc01"})
            log += formatLogLine({formatLogDateTime(QDateTime(kYesterday, QTime(0, 0).addSecs(t))),
                                  name, "192.168.1.9"});
    }
    WorkDir::write("LOG/20040331.log", log);
    f.program->start();
    frmHistory &h = openHistory(f);
    h.resize(width, 600);
    h.cboSpan->setCurrentIndex(span);
    QTRY_VERIFY(!h.loading());
    UiFixture::settle();
    SpanChart *c = h.picSpan;
    // Every cell in view, none scrolled away, the latest day at the right edge.
    QVERIFY2(c->width() <= h.scrSpan->viewport()->width(), qPrintable(QString::number(c->width())));
    const QFontMetrics fm = c->fontMetrics();
    // Day number and weekday must each fit into the cell with 2 pixels to spare. At 620 pixels and
    // 30 days that leaves under 21 pixels for a cell.
    for (int d = 0; d < c->dayCount(); ++d) {
        const QDate date = h.shownSpan().days[d];
        const QRect cell = c->cellRect(0, d);
        QVERIFY(cell.left() >= 0 && cell.right() < c->width());
        QVERIFY(fm.horizontalAdvance(QString::number(date.day())) + 2 <= cell.width());
        QVERIFY(fm.horizontalAdvance(QLocale(QLocale::Japanese).toString(date, "ddd")) + 2 <=
                cell.width());
    }
    QVERIFY(c->width() - c->cellRect(0, c->dayCount() - 1).right() < 20);
    // The long name is cut, whole in the cell's hover text.
    QVERIFY(c->cellRect(0, 0).left() < c->width() / 2);
    // The last column is today, so the log of yesterday is in the one before.
    QVERIFY(c->toolTipAt(c->cellRect(0, c->dayCount() - 2).center())
                .startsWith("経理部 2 階 ネットワークプリンター（カラー）（192.168.1.9）\n2004/03/31"));
}

void TestHistory::logsKept()
{
    // Two days kept: at the start the older files go, the others' and the rest stay.
    UiFixture f;
    f.writeConfig();
    // With 2 days kept, today and yesterday stay, so 20040330.log and older go. DownAfter is there
    // to be found again after the window rewrites the file.
    WorkDir::write("Options.ini", "[Notifications]\r\nDownAfter=4\r\n[Log]\r\nKeepDays=2\r\n");
    QDir().mkdir("LOG");
    for (const char *name : {"20040329.log", "20040330.log", "20040331.log", "notes.log"})
        WorkDir::write(QStringLiteral("LOG/") + name, "-");
    f.program->start();
    QTRY_VERIFY(!QFile::exists("LOG/20040330.log"));
    QVERIFY(!QFile::exists("LOG/20040329.log"));
    QVERIFY(QFile::exists("LOG/20040331.log") && QFile::exists("LOG/notes.log"));

    // Set from the history window to today only: followed at the next day change.
    frmHistory &h = openHistory(f);
    h.cmdKeep->click();
    // Found right after the click, so the dialog opens without blocking the caller.
    auto *dlg = h.findChild<QDialog *>("dlgKeepDays");
    QVERIFY(dlg && dlg->isVisible());
    auto *spin = dlg->findChild<QSpinBox *>("spnKeepDays");
    QCOMPARE(spin->value(), 2);
    spin->setValue(1);
    dlg->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QVERIFY(WorkDir::read("Options.ini").contains("DownAfter=4\r\n"));
    QVERIFY(WorkDir::read("Options.ini").contains("[Log]\r\nKeepDays=1\r\n"));
    UiFixture::settle();
    QVERIFY(QFile::exists("LOG/20040331.log"));
    f.clock.current = QDateTime(QDate(2004, 4, 2), QTime(0, 0, 5));
    // The pass on 2 April is the day change: it starts that day's log and lets both earlier ones
    // go, yesterday's being outside the limit of one.
    f.program->monitor().tick();
    QTRY_VERIFY(!QFile::exists("LOG/20040331.log"));
    QTRY_VERIFY(!QFile::exists("LOG/20040401.log"));
    QVERIFY(QFile::exists("LOG/20040402.log") && QFile::exists("LOG/notes.log"));
}

void TestHistory::outageGrouping_data()
{
    // Passes every 10 s; each step is a pass ('.' answered, 'x' not answered, 'u' unknown
    // host, ' ' no pass logged), the first at `start`.
    QTest::addColumn<qint32>("start");
    QTest::addColumn<QString>("passes");
    QTest::addColumn<int>("downAfter");
    QTest::addColumn<bool>("today");
    QTest::addColumn<QStringList>("lines");
    // A line reads start, end and number of short outages, with 0 for an outage that stands alone.
    // Here the x at 9:00:20, 9:01:00 and 9:02:20 last one pass each and are folded into the hour.
    // The x and u from 9:01:30 form one outage of two passes, which reaches down-after and keeps
    // its own line.
    QTest::newRow("short ones of an hour on one line")
        << at(9, 0) << "..x...x..xu...x." << 2 << false
        << QStringList{"9:00:00|10:00:00|3", "9:01:30|9:01:50|0"};
    QTest::newRow("as long as down-after: a line of its own")
        << at(9, 0) << "..xx..x." << 2 << false
        << QStringList{"9:00:00|10:00:00|1", "9:00:20|9:00:40|0"};
    // With a limit of one, a single pass is already long enough, so no hour line appears.
    QTest::newRow("down after one: nothing is short")
        << at(9, 0) << "..x..x." << 1 << false
        << QStringList{"9:00:20|9:00:30|0", "9:00:50|9:01:00|0"};
    // The first pass is at 9:59:20, so the misses fall at 9:59:30 and exactly 10:00:00; the second
    // belongs to the hour it starts in.
    QTest::newRow("one group per hour")
        << at(9, 59) + 20 << ".x..x..." << 3 << false
        << QStringList{"9:00:00|10:00:00|1", "10:00:00|11:00:00|1"};
    // Two passes on either side of four missing ones. Bridging the gap would make one outage of 80
    // s instead of two of 20 s, both below three passes.
    QTest::newRow("a gap ends an outage")
        << at(9, 0) << ".xx    xx." << 3 << false
        << QStringList{"9:00:00|10:00:00|2"};
    // The last miss, at 9:00:50, has no answer after it. On a day still running its length is not
    // final, so it keeps a line although it is one pass long.
    QTest::newRow("today's last outage still going is never folded")
        << at(9, 0) << "..x..x" << 3 << true
        << QStringList{"9:00:00|10:00:00|1", "9:00:50|継続中|0"};
    // The end is written 24:00:00 and not 0:00:00, which would come before the start.
    QTest::newRow("the last hour ends at midnight")
        << at(23, 59) << ".x..." << 2 << false << QStringList{"23:00:00|24:00:00|1"};
}

void TestHistory::outageGrouping()
{
    QFETCH(qint32, start);
    QFETCH(QString, passes);
    QFETCH(int, downAfter);
    QFETCH(bool, today);
    QFETCH(QStringList, lines);
    DayHistory day(kYesterday);
    // Step k lies 10 * k seconds after the start; a space adds nothing and so leaves a hole in the
    // times.
    for (qsizetype k = 0; k < passes.size(); ++k) {
        const QChar c = passes[k];
        if (c != u' ')
            day.addPass("pc01", "192.168.1.20",
                        c == u'.'   ? PassState::Answered
                        : c == u'x' ? PassState::NotAnswered
                                    : PassState::UnknownHost,
                        start + 10 * qint32(k));
    }
    QStringList got;
    for (const OutageLine &l : outageLines(day.rows(), downAfter, today)) {
        QCOMPARE(l.name, QString("pc01"));
        got << QStringLiteral("%1|%2|%3").arg(historyTimeText(l.start),
                                              l.going ? "継続中" : historyTimeText(l.end))
                   .arg(l.shortOutages);
    }
    QCOMPARE(got, lines);
}

void TestHistory::namesAsPlainText()
{
    // Names from a file someone else wrote: shown as written, never read as markup (an image
    // tag would load a local file).
    UiFixture f;
    f.writeConfig();
    QDir().mkdir("LOG");
    const QStringList names{"<img src=x>", "<b>x</b>"};
    QByteArray log;
    for (qint32 t = 0; t < kSecondsPerDay; t += 600) {
        log += QByteArray(75, '-') + "\r\n 0 \r\n";
        for (const QString &name : names)
            log += formatLogLine({formatLogDateTime(QDateTime(kYesterday, QTime(0, 0).addSecs(t))),
                                  name, "192.168.1.9"});
    }
    WorkDir::write("LOG/20040331.log", log);
    f.program->start();
    frmHistory &h = openHistory(f);
    h.cmdPrev->click();
    QTRY_VERIFY(!h.loading());
    QVERIFY(QTest::qWaitForWindowExposed(&h));
    HistoryChart *c = h.picTimeline;
    for (int row = 0; row < names.size(); ++row) {
        const QPoint p = c->pointAt(row, at(9, 0));
        QHelpEvent help(QEvent::ToolTip, p, c->mapToGlobal(p));
        QApplication::sendEvent(c, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        // The tooltip text is read as rich text, the way Qt may show it. A name put in unescaped
        // would lose its tags, the bold one coming back as a bare x, and no longer match.
        QTextDocument shown;
        shown.setHtml(QToolTip::text());
        QVERIFY2(shown.toPlainText().startsWith(names[row] + "（192.168.1.9）"),
                 qPrintable(QToolTip::text()));
        QToolTip::hideText();
    }
    // The same in the cells of 週.
    h.cboSpan->setCurrentIndex(1);
    QTRY_VERIFY(!h.loading());
    SpanChart *s = h.picSpan;
    for (int row = 0; row < names.size(); ++row) {
        // Column 6 is yesterday, because the week ends on the day shown before.
        const QPoint p = s->cellRect(row, 6).center();
        QHelpEvent help(QEvent::ToolTip, p, s->mapToGlobal(p));
        QApplication::sendEvent(s, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QTextDocument shown;
        shown.setHtml(QToolTip::text());
        QVERIFY2(shown.toPlainText().startsWith(names[row] + "（192.168.1.9）\n2004/03/31"),
                 qPrintable(QToolTip::text()));
        QToolTip::hideText();
    }
}

void TestHistory::clockSetBack_data()
{
    // A run from 9:05:03, a pass every 5 s; after a minute the clock is set back by `back`
    // seconds, pc01 then misses `down` passes and answers again. An earlier run may have
    // logged 8:00–8:59 (one pass a minute).
    QTest::addColumn<bool>("earlier");
    QTest::addColumn<int>("back");
    QTest::addColumn<int>("down");
    // The run's last pass before the change is at 9:05:03 + 60 s = 9:06:03. Set back an hour, the
    // clock goes on from 8:06:03, amid the minutes of the earlier run.
    QTest::newRow("an hour back, before the run's start") << true << 3600 << 6;
    QTest::newRow("an hour back, no earlier run") << false << 3600 << 6;
    // From 9:06:03 back to 9:05:33: the passes that follow, 9:05:38 and on, carry the same stamps
    // as passes this run has already made.
    QTest::newRow("into this run's own minute") << true << 30 << 3;
    QTest::newRow("a few seconds") << true << 3 << 2;
    QTest::newRow("set back, nothing missed") << true << 600 << 0;
}

void TestHistory::clockSetBack()
{
    // The live window and a fresh reading of the day's file tell the same day.
    QFETCH(bool, earlier);
    QFETCH(int, back);
    QFETCH(int, down);
    const QDate today(2004, 4, 1);
    UiFixture f;
    f.writeConfig(settingsFile(5, 0, 2, 0, 0, 1, 1));
    QDir().mkdir("LOG");
    QByteArray before;
    // Without an earlier run the loop body is skipped and an empty file is written.
    for (qint32 t = at(8, 0); earlier && t < at(9, 0); t += 60)
        before += QByteArray(75, '-') + "\r\n 0 \r\n" +
                  formatLogLine({formatLogDateTime(QDateTime(today, QTime(0, 0).addSecs(t))),
                                 "pc01", "127.0.0.2"});
    WorkDir::write("LOG/20040401.log", before);
    f.program->start();
    frmHistory &h = openHistory(f);
    const auto pass = [&] {
        f.clock.current = f.clock.current.addSecs(5);
        f.program->monitor().tick();
    };
    for (int k = 0; k < 12; ++k)
        pass();
    f.clock.current = f.clock.current.addSecs(-back);
    // The first pass after the change, one interval on, and thus where the outage must begin.
    const QDateTime downFrom = f.clock.current.addSecs(5);
    f.prober.answering.removeAll("127.0.0.2");
    for (int k = 0; k < down; ++k)
        pass();
    f.prober.answering << "127.0.0.2";
    for (int k = 0; k < 6; ++k)
        pass();
    QVERIFY(!h.loading());

    // Read from disk apart from the window, as the measure for what the window built up pass by
    // pass.
    const LogFileRead file = readDailyLogFile("LOG/20040401.log", today);
    QCOMPARE(file.status, LogFileRead::Read);
    const HistoryRow *live = h.shown().row("pc01"), *read = file.history.row("pc01");
    QVERIFY(live && read);
    // Up to 60 from the earlier run, the one at start, 12 before the change, the missed ones and 6
    // answered. Repeated stamps must not drop a pass.
    QCOMPARE(live->passes, (earlier ? 60 : 0) + 1 + 12 + down + 6);
    QCOMPARE(live->passes, read->passes);
    QCOMPARE(live->answered, read->answered);
    QCOMPARE(live->runs, read->runs);
    QCOMPARE(live->outages(), read->outages());
    // The outage where the clock stamped it, in the list too.
    const qint32 from = QTime(0, 0).secsTo(downFrom.time());
    const QList<Outage> outages = live->outages();
    QCOMPARE(outages.size(), down > 0 ? 1 : 0);
    if (down > 0) {
        // For an hour back and 6 misses: 8:06:08 to 8:06:08 + 30 s = 8:06:38, although the earlier
        // run logged answers around it and the passes made before the change lie an hour ahead.
        QCOMPARE(outages[0], (Outage{from, from + 5 * down}));
        QList<QTreeWidgetItem *> lines = h.lstOutages->findItems("pc01", Qt::MatchExactly);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0]->text(1), historyTimeText(from));
    }
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
