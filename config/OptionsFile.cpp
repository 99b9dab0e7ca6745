#include "config/OptionsFile.h"

#include "log/LogRetention.h"

#include <QStringList>

namespace quorvel
{

namespace
{

const QString kSection = QStringLiteral("Notifications");
const QString kMetricsSection = QStringLiteral("Metrics");
const QString kLogSection = QStringLiteral("Log");

bool readWhole(const QString &text, int min, int max, int &out)
{
    if (text.isEmpty() || text.size() > 6)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    const int v = text.toInt();
    if (v < min || v > max)
        return false;
    out = v;
    return true;
}

QString defaultsWord()
{
    return QStringLiteral("通知とトレイアイコンは既定の設定（通知する、%1回、トレイに表示）で"
                          "続け、ログはすべて残します。")
        .arg(kDownAfterDefault);
}

} // namespace

QString formatOptions(const Options &o)
{
    QString text = QStringLiteral("[%1]\r\nEnabled=%2\r\nDownAfter=%3\r\nTrayIcon=%4\r\n")
                       .arg(kSection)
                       .arg(o.notify ? 1 : 0)
                       .arg(o.downAfter)
                       .arg(o.trayIcon ? 1 : 0);
    if (!o.metricsListen.isEmpty())
        text += QStringLiteral("[%1]\r\nListen=%2\r\n").arg(kMetricsSection, o.metricsListen);
    if (o.keepDays > 0)
        text += QStringLiteral("[%1]\r\nKeepDays=%2\r\n").arg(kLogSection).arg(o.keepDays);
    return text;
}

FileResult parseOptions(const QString &text, const QString &fileName, Options &options)
{
    Options o;
    QString section;
    const QStringList lines = text.split(u'\n');
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (n == 0 && line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        auto bad = [&](const QString &reason) {
            options = Options{};
            return FileResult::failure(malformedFileMessage(fileName, n + 1, reason) +
                                       defaultsWord());
        };
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                return bad(QStringLiteral("「]」で閉じられていません"));
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            return bad(QStringLiteral("「名前=値」の形ではありません"));
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (section.compare(kMetricsSection, Qt::CaseInsensitive) == 0) {
            if (key.compare(QLatin1String("Listen"), Qt::CaseInsensitive) == 0)
                o.metricsListen = value;
            continue;
        }
        int v = 0;
        if (section.compare(kLogSection, Qt::CaseInsensitive) == 0) {
            if (key.compare(QLatin1String("KeepDays"), Qt::CaseInsensitive) != 0)
                continue;
            if (!readWhole(value, 0, kKeepDaysMax, v))
                return bad(QStringLiteral("%1 の値「%2」は 0～%3 の整数でなければなりません"
                                          "（0 はすべて残す）")
                               .arg(key, value)
                               .arg(kKeepDaysMax));
            o.keepDays = v;
            continue;
        }
        if (section.compare(kSection, Qt::CaseInsensitive) != 0)
            continue;
        if (key.compare(QLatin1String("Enabled"), Qt::CaseInsensitive) == 0 ||
            key.compare(QLatin1String("TrayIcon"), Qt::CaseInsensitive) == 0) {
            if (!readWhole(value, 0, 1, v))
                return bad(
                    QStringLiteral("%1 の値「%2」は 0 か 1 でなければなりません").arg(key, value));
            (key.compare(QLatin1String("Enabled"), Qt::CaseInsensitive) == 0 ? o.notify
                                                                             : o.trayIcon) = v == 1;
        } else if (key.compare(QLatin1String("DownAfter"), Qt::CaseInsensitive) == 0) {
            if (!readWhole(value, kDownAfterMin, kDownAfterMax, v))
                return bad(QStringLiteral("%1 の値「%2」は %3～%4 の整数でなければなりません")
                               .arg(key, value)
                               .arg(kDownAfterMin)
                               .arg(kDownAfterMax));
            o.downAfter = v;
        }
    }
    options = o;
    return FileResult::success();
}

FileResult LoadOptions(Options &options)
{
    options = Options{};
    if (!configFileExists(kOptionsFileName))
        return FileResult::success();
    QString text;
    if (FileResult r = readConfigFile(kOptionsFileName, text); !r)
        return FileResult::failure(r.error + defaultsWord());
    return parseOptions(text, kOptionsFileName, options);
}

FileResult SaveOptions(const Options &options)
{
    return writeConfigFile(kOptionsFileName, formatOptions(options));
}

} // namespace quorvel
