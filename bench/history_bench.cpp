// history_day_ms for bench/run: a generated day at the 2 s interval with six points
// (43,200 passes), read from its file and drawn as the 接続履歴 window's time lines.
// history_week_ms, history_month_ms: 7 and 30 such days read and drawn as the 週 / 月 picture,
// first from their files (none in the day cache), then switching back to them (the "_again"
// figures, every file checked and answered from the cache).
// history_page_ms: 前日 to a day not read yet, until it is drawn; history_page_again_ms: to a
// day already read.
// history_many_names_ms: the window thread's part for a day of 5,000 names (one pass each):
// taking the read history, listing its outages and painting what a scroll area shows.
#include "log/DailyLog.h"
#include "log/DailyLogReader.h"
#include "ui/HistoryChart.h"
#include "ui/OutageList.h"
#include "ui/SpanChart.h"
#include "log/DayCache.h"
#include "log/DaySummary.h"
#include "log/LogReadTask.h"

#include <QThread>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quorvel;

namespace
{

// Six points that mostly answer: the printer drops one pass in 50, the router is down for
// ten minutes every four hours, pc02 has no address for a while in the evening.
QByteArray generatedDay(QDate day)
{
    const QString names[6] = {"インターネット", "ループバック", "監視端末 pc01",
                              "監視端末 pc02",  "ルーター",     "ネットワークプリンター"};
    const QString addresses[6] = {"1.1.1.1",      "127.0.0.1",   "192.168.1.20",
                                  "192.168.1.21", "192.168.1.1", "192.168.1.50"};
    const QString fail = QStringLiteral("接続が確認できませんでした。");
    QByteArray log;
    log.reserve(24 << 20);
    for (qint32 t = 0; t < kSecondsPerDay; t += 2) {
        const QString stamp = formatLogDateTime(QDateTime(day, QTime(0, 0).addSecs(t)));
        log += QByteArray(75, '-') + "\r\n 0 \r\n";
        for (int i = 0; i < 6; ++i) {
            QString address = addresses[i];
            bool failed = false;
            if (i == 5)
                failed = (t / 2) % 50 == 7;
            else if (i == 4)
                failed = t % 14400 < 600;
            else if (i == 3 && t >= 19 * 3600 && t < 20 * 3600) {
                address = QStringLiteral("Unknown Host");
                failed = true;
            }
            QStringList fields{stamp, names[i], address};
            if (failed)
                fields << fail;
            log += formatLogLine(fields);
        }
    }
    return log;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime; // a private runtime folder, as the platform plugin wants one
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QApplication app(argc, argv);
    const QDate day(2026, 12, 18);
    QTemporaryDir dir;
    if (qEnvironmentVariableIsSet("KEEP"))
        dir.setAutoRemove(false), std::printf("%s\n", qPrintable(dir.path()));
    const QString path = dir.filePath("20261218.log");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(generatedDay(day)) < 0)
        return 1;
    file.close();

    HistoryChart chart;
    chart.resize(800, chart.sizeHint().height());
    std::vector<double> times;
    int rows = 0;
    for (int r = 0; r < 7; ++r) {
        QElapsedTimer t;
        t.start();
        const LogFileRead read = readDailyLogFile(path, day);
        chart.setHistory(&read.history);
        QImage image(chart.size(), QImage::Format_RGB32);
        chart.render(&image);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
        rows = int(read.history.rows().size());
        if (read.history.skipped() != 0 || rows != 6)
            std::fprintf(stderr, "warning: the generated day did not read back whole\n");
        chart.setHistory(nullptr);
    }
    std::sort(times.begin(), times.end());
    std::printf("history_day_ms: %.1f\n", times[times.size() / 2]);

    // 30 days: the generated day with its date changed, written once per day.
    const QByteArray stamp = day.toString("yyyy/MM/dd").toLatin1();
    const QByteArray one = generatedDay(day);
    for (int k = 1; k < 30; ++k) {
        const QDate d = day.addDays(-k);
        QFile f(dir.filePath(d.toString("yyyyMMdd") + ".log"));
        QByteArray bytes = one;
        bytes.replace(stamp, d.toString("yyyy/MM/dd").toLatin1());
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) < 0)
            return 1;
    }
    SpanChart picture;
    picture.resize(1000, 400);
    SpanSummary shown;
    const auto span = [&](int count) {
        QElapsedTimer t;
        t.start();
        QList<DayReads::Request> days;
        for (int k = count - 1; k >= 0; --k)
            days.append({dayLogPath(dir.path(), day.addDays(-k)), day.addDays(-k)});
        DayReads task(DayCache::shared(), days, {});
        while (!task.finished())
            QThread::usleep(200);
        task.keepIn(DayCache::shared());
        shown = task.summary();
        picture.setSummary(&shown);
        QImage image(picture.size(), QImage::Format_RGB32);
        picture.render(&image);
        if (shown.rows.size() != 6)
            std::fprintf(stderr, "warning: the span did not read back whole\n");
        return double(t.nsecsElapsed()) / 1e6;
    };
    DayCache::shared().clear();
    const double weekFirst = span(7);
    const double weekAgain = span(7);
    DayCache::shared().clear();
    const double monthFirst = span(30);
    std::vector<double> again;
    for (int r = 0; r < 5; ++r)
        again.push_back(span(30));
    std::sort(again.begin(), again.end());
    std::printf("history_week_ms: %.1f\n", weekFirst);
    std::printf("history_week_again_ms: %.1f\n", weekAgain);
    std::printf("history_month_ms: %.1f\n", monthFirst);
    std::printf("history_month_again_ms: %.1f\n", again[again.size() / 2]);

    // 前日: the day's reading, then the chart drawn; to a day not read yet (the cache
    // emptied first), then to one read just before.
    const auto page = [&](QDate d) {
        const QString p = dayLogPath(dir.path(), d);
        QElapsedTimer t;
        t.start();
        DayReads task(DayCache::shared(), {{p, d}});
        while (!task.finished())
            QThread::usleep(200);
        task.keepIn(DayCache::shared());
        chart.setHistory(&task.reads().front()->history);
        QImage image(chart.size(), QImage::Format_RGB32);
        chart.render(&image);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        chart.setHistory(nullptr);
        return ms;
    };
    std::vector<double> fresh;
    times.clear();
    for (int r = 0; r < 7; ++r) {
        DayCache::shared().clear();
        fresh.push_back(page(day.addDays(-1 - r)));
        times.push_back(page(day.addDays(-1 - r)));
    }
    std::sort(fresh.begin(), fresh.end());
    std::sort(times.begin(), times.end());
    std::printf("history_page_ms: %.1f\n", fresh[fresh.size() / 2]);
    std::printf("history_page_again_ms: %.1f\n", times[times.size() / 2]);

    DayHistory many(day);
    for (int k = 0; k < 5000; ++k)
        many.addPass(QStringLiteral("n%1").arg(k, 6, 10, QLatin1Char('0')), "192.168.1.9",
                     k % 2 ? PassState::NotAnswered : PassState::Answered, 2 * k);
    chart.resize(800, chart.sizeHint().height());
    times.clear();
    for (int r = 0; r < 7; ++r) {
        QElapsedTimer t;
        t.start();
        chart.setHistory(&many);
        chart.resize(800, chart.sizeHint().height());
        const QList<OutageLine> lines = outageLines(many.rows(), 2, false);
        QImage image(800, 600, QImage::Format_RGB32);
        chart.render(&image, QPoint(), QRegion(0, 0, 800, 600));
        times.push_back(double(t.nsecsElapsed()) / 1e6);
        if (lines.size() != 2500 || chart.hiddenRows() == 0)
            std::fprintf(stderr, "warning: the many names were not all taken\n");
        chart.setHistory(nullptr);
    }
    std::sort(times.begin(), times.end());
    std::printf("history_many_names_ms: %.1f\n", times[times.size() / 2]);
    return 0;
}
