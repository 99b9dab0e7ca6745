/*
 * Turns the options into INI text and back, and merges changed options into a file that may hold
 * other content. Loading runs through loadOptionsTold and parseOptionsTold to readOptionsText,
 * which gathers problems line by line; a single problem is enough for the defaults to replace all
 * that was read. Saving reads the file again, lets mergeOptions rewrite it and writes the result.
 * OptionsStore holds the options in force and, after a successful save or reload, emits changed
 * only when they differ. Formatting, reading and merging each name the keys themselves, so a new
 * key has to be added to all three.
 */
#include "config/OptionsFile.h"

#include "log/LogRetention.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace quorvel
{

namespace
{

// These names serve formatting and reading; knownKeys and knownSection spell them again, so a
// renamed section must be changed there too.
const QString kSection = QStringLiteral("Notifications");
const QString kMetricsSection = QStringLiteral("Metrics");
const QString kLogSection = QStringLiteral("Log");

// Takes plain digits only: a sign, a blank or an empty text fails, and leading zeros pass, so 007
// reads as 7. On failure out keeps its value.
bool readWhole(const QString &text, int min, int max, int &out)
{
    // Six digits give at most 999999, so toInt cannot overflow.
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

// The sentence spells out the defaults of Options in words; only the count is filled in, so a
// changed default needs a changed text.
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
    if (!o.metricsListen.isEmpty() || !o.metricsAllow.isEmpty() || !o.webConfigFile.isEmpty()) {
        text += QStringLiteral("[%1]\r\n").arg(kMetricsSection);
        if (!o.metricsListen.isEmpty())
            text += QStringLiteral("Listen=%1\r\n").arg(o.metricsListen);
        if (!o.metricsAllow.isEmpty())
            text += QStringLiteral("Allow=%1\r\n").arg(o.metricsAllow);
        if (!o.webConfigFile.isEmpty())
            text += QStringLiteral("WebConfigFile=%1\r\n").arg(o.webConfigFile);
    }
    if (o.keepDays > 0)
        text += QStringLiteral("[%1]\r\nKeepDays=%2\r\n").arg(kLogSection).arg(o.keepDays);
    return text;
}

namespace
{

// Every problem of the text with its line, and in o the settings as far as they could be read.
QList<OptionsProblem> readOptionsText(const QString &text, Options &o)
{
    QList<OptionsProblem> problems;
    QString section;
    const QStringList lines = text.split(u'\n');
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        // A byte order mark left on the first line would hide a section header or comment sign
        // behind it.
        if (n == 0 && line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        auto bad = [&](const QString &reason) { problems.append({n + 1, reason}); };
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']')) {
                bad(QStringLiteral("「]」で閉じられていません"));
                // The name is kept in spite of the missing bracket, so the keys below are still
                // checked under their section.
                section = line.mid(1).trimmed();
                continue;
            }
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Catches both a missing equals sign (-1) and an empty name (0). The first equals sign
        // splits, so a value may hold more of them.
        if (eq <= 0) {
            bad(QStringLiteral("「名前=値」の形ではありません"));
            continue;
        }
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (section.compare(kMetricsSection, Qt::CaseInsensitive) == 0) {
            if (key.compare(QLatin1String("Listen"), Qt::CaseInsensitive) == 0)
                o.metricsListen = value;
            else if (key.compare(QLatin1String("Allow"), Qt::CaseInsensitive) == 0)
                o.metricsAllow = value;
            else if (key.compare(QLatin1String("WebConfigFile"), Qt::CaseInsensitive) == 0)
                o.webConfigFile = value;
            continue;
        }
        int v = 0;
        if (section.compare(kLogSection, Qt::CaseInsensitive) == 0) {
            if (key.compare(QLatin1String("KeepDays"), Qt::CaseInsensitive) != 0)
                continue;
            // A value that is refused is reported and leaves o.keepDays as it was, so with a
            // repeated key the last readable value counts.
            if (!readWhole(value, 0, kKeepDaysMax, v)) {
                bad(QStringLiteral("%1 の値「%2」は 0～%3 の整数でなければなりません"
                                          "（0 はすべて残す）")
                               .arg(key, value)
                               .arg(kKeepDaysMax));
                continue;
            }
            o.keepDays = v;
            continue;
        }
        if (section.compare(kSection, Qt::CaseInsensitive) != 0)
            continue;
        if (key.compare(QLatin1String("Enabled"), Qt::CaseInsensitive) == 0 ||
            key.compare(QLatin1String("TrayIcon"), Qt::CaseInsensitive) == 0) {
            if (!readWhole(value, 0, 1, v)) {
                bad(QStringLiteral("%1 の値「%2」は 0 か 1 でなければなりません").arg(key, value));
                continue;
            }
            (key.compare(QLatin1String("Enabled"), Qt::CaseInsensitive) == 0 ? o.notify
                                                                             : o.trayIcon) = v == 1;
        } else if (key.compare(QLatin1String("DownAfter"), Qt::CaseInsensitive) == 0) {
            if (!readWhole(value, kDownAfterMin, kDownAfterMax, v)) {
                bad(QStringLiteral("%1 の値「%2」は %3～%4 の整数でなければなりません")
                               .arg(key, value)
                               .arg(kDownAfterMin)
                               .arg(kDownAfterMax));
                continue;
            }
            o.downAfter = v;
        }
    }
    return problems;
}

// tail: what the program goes on with, told after the reason of a malformed file.
FileResult parseOptionsTold(const QString &text, const QString &fileName, Options &options,
                            const QString &tail)
{
    Options o;
    const QList<OptionsProblem> problems = readOptionsText(text, o);
    if (!problems.isEmpty()) {
        options = Options{};
        return FileResult::failure(
            malformedFileMessage(fileName, problems[0].line, problems[0].reason) + tail);
    }
    options = o;
    return FileResult::success();
}

FileResult loadOptionsTold(Options &options, const QString &tail)
{
    options = Options{};
    if (!configFileExists(kOptionsFileName))
        return FileResult::success();
    QString text;
    if (FileResult r = readConfigFile(kOptionsFileName, text); !r)
        return FileResult::failure(r.error + tail);
    return parseOptionsTold(text, kOptionsFileName, options, tail);
}

} // namespace

FileResult parseOptions(const QString &text, const QString &fileName, Options &options)
{
    return parseOptionsTold(text, fileName, options, defaultsWord());
}

// Unlike parseOptions, hands over the partly read settings even when there are problems: a single
// bad DownAfter line leaves that setting at its default and the rest as read.
QList<OptionsProblem> optionsProblems(const QString &text, Options *options)
{
    Options o;
    const QList<OptionsProblem> problems = readOptionsText(text, o);
    if (options)
        *options = o;
    return problems;
}

FileResult LoadOptions(Options &options)
{
    return loadOptionsTold(options, defaultsWord());
}

namespace
{

bool sameWord(const QString &a, QLatin1String b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A key the program knows, with its value for the options; absent: the value is what a file
// without the key means (an empty Listen=, KeepDays=0), so the key is not written.
struct KnownKey {
    QLatin1String section, key;
    QString value;
    bool absent;
};

// The order counts: mergeOptions appends missing keys in this order and starts a new header
// whenever the section changes, so the keys of one section must stand together.
QList<KnownKey> knownKeys(const Options &o)
{
    const QLatin1String notifications("Notifications"), metrics("Metrics"), log("Log");
    return {
        {notifications, QLatin1String("Enabled"), QString::number(o.notify ? 1 : 0), false},
        {notifications, QLatin1String("DownAfter"), QString::number(o.downAfter), false},
        {notifications, QLatin1String("TrayIcon"), QString::number(o.trayIcon ? 1 : 0), false},
        {metrics, QLatin1String("Listen"), o.metricsListen, o.metricsListen.isEmpty()},
        {metrics, QLatin1String("Allow"), o.metricsAllow, o.metricsAllow.isEmpty()},
        {metrics, QLatin1String("WebConfigFile"), o.webConfigFile, o.webConfigFile.isEmpty()},
        {log, QLatin1String("KeepDays"), QString::number(o.keepDays), o.keepDays == 0},
    };
}

bool knownSection(const QString &section)
{
    for (const char *name : {"Notifications", "Metrics", "Log"})
        if (sameWord(section, QLatin1String(name)))
            return true;
    return false;
}

} // namespace

QString mergeOptions(const QString &text, const Options &options)
{
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.first().startsWith(QChar(0xFEFF)))
        lines.first().remove(0, 1);
    for (QString &line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return formatOptions(options);

    const QList<KnownKey> keys = knownKeys(options);
    // found runs parallel to keys and drop to lines. No line is removed or inserted during the
    // pass, so the stored indexes stay valid.
    QList<bool> found(keys.size(), false);
    QList<bool> drop(lines.size(), false);
    QList<qsizetype> headers;             // lines that open a section the program knows
    QHash<QString, qsizetype> sectionEnd; // a section's last line that is not blank or comment
    QString section;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString &line = lines[n];
        const QString bare = line.trimmed();
        if (bare.isEmpty() || bare.startsWith(u';') || bare.startsWith(u'#'))
            continue;
        if (bare.startsWith(u'[')) {
            if (!bare.endsWith(u']')) {
                // Turned into a comment, the line no longer counts as a problem when the file is
                // read; section keeps its earlier value, as a later read will see it.
                line.prepend(QStringLiteral("; "));
                continue;
            }
            section = bare.mid(1, bare.size() - 2).trimmed();
            // A later line or a second header of the same section overwrites the entry, so the
            // last occurrence receives missing keys. The lower-case key joins spellings such as
            // [log] and [Log].
            sectionEnd.insert(section.toLower(), n);
            if (knownSection(section))
                headers << n;
            continue;
        }
        const qsizetype eq = bare.indexOf(u'=');
        if (eq <= 0) {
            line.prepend(QStringLiteral("; "));
            continue;
        }
        sectionEnd.insert(section.toLower(), n);
        const QString key = bare.left(eq).trimmed();
        for (qsizetype k = 0; k < keys.size(); ++k) {
            if (sameWord(section, keys[k].section) && sameWord(key, keys[k].key)) {
                // The key keeps the file's spelling, but blanks are lost: "enabled = 0" becomes
                // "enabled=1" when notify is on.
                line = key + u'=' + keys[k].value;
                drop[n] = keys[k].absent;
                found[k] = true;
            }
        }
    }
    // Keys the file lacks: after the last line of their section, in their own order.
    QList<std::pair<qsizetype, QString>> inserts;
    QStringList appended;
    QString appendedSection;
    for (qsizetype k = 0; k < keys.size(); ++k) {
        if (found[k] || keys[k].absent)
            continue;
        const QString keyLine = keys[k].key + u'=' + keys[k].value;
        const auto end = sectionEnd.constFind(QString(keys[k].section).toLower());
        if (end != sectionEnd.cend()) {
            // The number names the line to insert before. With [Notifications] on 0, Enabled=1 on
            // 1 and a blank on 2, DownAfter and TrayIcon both get 2 and land above the blank.
            inserts.append({*end + 1, keyLine});
            continue;
        }
        if (appendedSection != keys[k].section) {
            appendedSection = keys[k].section;
            appended << u'[' + appendedSection + u']';
        }
        appended << keyLine;
    }
    // The loop below walks inserts with one index and needs them by rising line; a stable sort
    // keeps the keys of one section in their order.
    std::stable_sort(inserts.begin(), inserts.end(),
                     [](const auto &x, const auto &y) { return x.first < y.first; });
    struct Out {
        QString text;
        bool knownHeader = false;
    };
    QList<Out> out;
    qsizetype next = 0;
    // Runs one step past the last line, so that keys belonging after it are placed as well.
    for (qsizetype n = 0; n <= lines.size(); ++n) {
        for (; next < inserts.size() && inserts[next].first == n; ++next)
            out.append({inserts[next].second});
        if (n < lines.size() && !drop[n])
            out.append({lines[n], headers.contains(n)});
    }
    // A known section left with nothing in it goes too.
    QStringList result;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i].knownHeader) {
            // Blank lines are skipped to find what follows. Another header or the end of the text
            // means the section is empty; a comment or a key keeps the header. With KeepDays=5 as
            // the only line under [Log] and keepDays now 0, both lines go.
            qsizetype j = i + 1;
            while (j < out.size() && out[j].text.trimmed().isEmpty())
                ++j;
            const QString following = j < out.size() ? out[j].text.trimmed() : QString();
            if (j == out.size() || (following.startsWith(u'[') && following.endsWith(u']')))
                continue;
        }
        result << out[i].text;
    }
    result += appended;
    return result.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

FileResult SaveOptions(const Options &options)
{
    // What the file holds now, so that an edit made meanwhile to what the program does not
    // know stays too; a file that cannot be read now is written anew.
    QString text;
    if (configFileExists(kOptionsFileName) && !readConfigFile(kOptionsFileName, text))
        text.clear();
    return writeConfigFile(kOptionsFileName, mergeOptions(text, options));
}

// Fills m_options directly, without putInForce, so after a failure the defaults are in force.
FileResult OptionsStore::load()
{
    return LoadOptions(m_options);
}

FileResult OptionsStore::save(const Options &options)
{
    FileResult r = SaveOptions(options);
    if (r)
        putInForce(options);
    return r;
}

// Reads into a separate object, because loading resets its target to the defaults before the file
// is opened. A missing file counts as success and so puts the defaults into force.
FileResult OptionsStore::reload()
{
    Options fresh;
    FileResult r = loadOptionsTold(fresh, QString());
    if (r)
        putInForce(fresh);
    return r;
}

void OptionsStore::putInForce(const Options &options)
{
    if (options == m_options)
        return;
    // The old options are moved out before the signal, so receivers get both states while
    // current() already gives the new one.
    const Options before = std::exchange(m_options, options);
    emit changed(before, m_options);
}

} // namespace quorvel
