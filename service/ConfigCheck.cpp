#include "service/ConfigCheck.h"

#include "config/ConfigFile.h"
#include "config/ItemReader.h"
#include "config/ModuleIPCheck.h"
#include "config/OptionsFile.h"
#include "config/PointRows.h"
#include "config/TextCodec.h"
#include "core/PublicModule.h"
#include "metrics/ListenAddress.h"
#include "metrics/WebConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <optional>
#include <utility>

namespace quorvel
{

namespace
{

// One file's text as the programs read it, or the one problem that keeps them from it.
struct FileText {
    // Present without read means that readForCheck() has already reported the file. Not present is
    // left to the caller, since a missing options file is no problem while the other two are
    // required.
    bool present = false;
    bool read = false;
    QString text;
};

FileText readForCheck(const QString &name, QList<ConfigProblem> &problems)
{
    FileText f;
    f.present = configFileExists(name);
    if (!f.present)
        return f;
    if (FileResult r = readConfigFile(name, f.text); !r) {
        // Where decoding stopped, when the file is one that could be read at all.
        int line = 0;
        // The failed read gave a reason but no line, so the file is decoded again just to find
        // one. The line stays 0 when decoding succeeds, as the reason then lies elsewhere. The
        // read is bounded, so a huge file is not taken whole into memory.
        QFile file(name);
        if (QFileInfo(name).isFile() && file.open(QIODevice::ReadOnly)) {
            const DecodedText d = decodeConfigText(file.read(kMaxConfigFileBytes + 1));
            if (!d.ok)
                line = d.stopLine;
        }
        problems.append({name, line, r.error});
        return f;
    }
    f.read = true;
    return f;
}

// The lines of a text without their line ends; with crlf, a line that does not end with
// CR LF is a problem.
QStringList linesOf(const QString &name, const QString &text, bool crlf,
                    QList<ConfigProblem> &problems)
{
    // Splitting gives at least one element even for an empty text, so last() is valid. "a\n"
    // splits into "a" and an empty string, which is no line and is removed below; an empty text
    // ends up with no lines.
    QStringList lines = text.split(u'\n');
    const bool endsWithLineEnd = lines.last().isEmpty();
    if (endsWithLineEnd)
        lines.removeLast();
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString &line = lines[n];
        const bool cr = line.endsWith(u'\r');
        if (cr)
            line.chop(1);
        // A byte order mark would otherwise become part of the first item of the first line.
        if (n == 0 && line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        if (!crlf)
            continue;
        if (line.contains(u'\r'))
            problems.append({name, int(n + 1), QStringLiteral("行の途中に CR だけの改行があります")});
        else if (!cr && (n + 1 < lines.size() || endsWithLineEnd))
            problems.append({name, int(n + 1), QStringLiteral("行末が CR LF ではなく LF だけです")});
        else if (!cr)
            problems.append({name, int(n + 1), QStringLiteral("最後の行が CR LF で終わっていません")});
    }
    return lines;
}

// The items of one line, or nothing when the line cannot be read as items.
std::optional<QList<ItemReader::Item>> itemsOf(const QString &name, int lineNo, const QString &line,
                                               QList<ConfigProblem> &problems)
{
    ItemReader reader(line);
    QList<ItemReader::Item> items;
    // next() gives nothing both at the end of the line and at an error, so error() must be asked
    // after the loop to tell them apart.
    while (const auto item = reader.next())
        items << *item;
    if (!reader.error().isEmpty()) {
        problems.append({name, lineNo, reader.error()});
        return std::nullopt;
    }
    return items;
}

struct Range {
    // Both bounds belong to the range.
    long long min, max;
    QString meaning; // told with a value outside the range
};

void checkPointTable(const FileText &f, bool lookedUp, QList<ConfigProblem> &problems)
{
    const QString &name = kPointTableFileName;
    const QStringList lines = linesOf(name, f.text, true, problems);
    int records = 0, lastLine = 0;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const int lineNo = int(n + 1);
        if (lines[n].trimmed().isEmpty())
            continue;
        const int row = records++;
        lastLine = lineNo;
        // Equality, not "at least", so that surplus rows are told of once, at the first of them.
        // They are still split into items below, and a line that cannot be split is reported, but
        // their values are not checked.
        if (row == kPointCount) {
            problems.append({name, lineNo,
                             QStringLiteral("監視ポイントは6件です：%1件目からは使われず、次に保存する"
                                            "ときに消えます")
                                 .arg(row + 1)});
        }
        const auto items = itemsOf(name, lineNo, lines[n], problems);
        if (!items || row >= kPointCount)
            continue;
        if (items->size() != 4) {
            problems.append({name, lineNo,
                             QStringLiteral("項目が4つ必要ですが%1つあります（\"名前\",\"アドレス\","
                                            "DHCPフラグ,役割コード）")
                                 .arg(items->size())});
            continue;
        }
        const QString address = (*items)[1].value;
        QString reason;
        // Two steps: a flag that is no whole number of 16 bits gets the reader's own reason, while
        // one that reads but is neither 0 nor 1, such as 2, gets the message below.
        const auto flag = ItemReader::toWhole((*items)[2], SHRT_MIN, SHRT_MAX, &reason);
        if (!flag)
            problems.append({name, lineNo, reason});
        else if (*flag != 0 && *flag != 1)
            problems.append({name, lineNo,
                             QStringLiteral("DHCP フラグ「%1」は 0（固定のアドレスか未使用）か 1（DHCP で"
                                            "名前から調べる）でなければなりません")
                                 .arg((*items)[2].value)});
        const auto role = ItemReader::toWhole((*items)[3], SHRT_MIN, SHRT_MAX, &reason);
        // The first two rows have the fixed codes 0 and 1; pointRoleCode() is asked only from the
        // third row on.
        const int16_t wanted = row == 0 ? 0 : row == 1 ? 1 : pointRoleCode(row);
        if (!role)
            problems.append({name, lineNo, reason});
        else if (*role != wanted)
            problems.append({name, lineNo,
                             QStringLiteral("役割コード「%1」は、%2件目（%3）では %4 です")
                                 .arg((*items)[3].value)
                                 .arg(row + 1)
                                 .arg(roleCaption(row))
                                 .arg(wanted)});
        // What the pass does with the address text: not in use, not resolved, probed.
        const bool notInUse = address.compare(kMarkerNotMonitoring, Qt::CaseInsensitive) == 0;
        const bool unresolved = address.compare(kMarkerUnknownHost, Qt::CaseInsensitive) == 0;
        // A lookup replaces the address text, so it need not be an IPv4 address then. That takes
        // all three: DHCP in use in the settings, flag 1 in the row, and a name other than the
        // unused marker. With DHCP off, a host name as address is reported even under flag 1.
        const bool willBeLookedUp = lookedUp && flag && *flag == 1 &&
                                    (*items)[0].value != kMarkerUnused;
        // With a bad flag it cannot be known whether the address counts, so only the flag is
        // reported.
        const bool flagKnown = flag && (*flag == 0 || *flag == 1);
        if (flagKnown && !notInUse && !unresolved && !willBeLookedUp && CheckIPFormat(address) != -1)
            problems.append({name, lineNo,
                             QStringLiteral("アドレス「%1」は IPv4 アドレスではないため、この監視ポイント"
                                            "にはエコー要求を送りません（使わない行は \"未使用\","
                                            "\"Not Monitoring\",0）")
                                 .arg(address)});
    }
    if (records < kPointCount)
        problems.append({name, records == 0 ? 0 : lastLine,
                         QStringLiteral("監視ポイントが6件必要ですが%1件しかありません").arg(records)});
}

// Returns whether the file says DHCP is in use (names looked up), as far as it can be read.
bool checkSettings(const FileText &f, QList<ConfigProblem> &problems)
{
    const QString &name = kSettingsFileName;
    const QStringList lines = linesOf(name, f.text, true, problems);
    // Only a DHCP item that reads as 1 makes this false. A settings file too damaged to tell thus
    // gives the lenient answer, and the point table is not blamed for addresses that a lookup may
    // replace.
    bool dhcp = true;
    // In the order of the items on the first line: index k picks the value, its range here and its
    // name in itemNames, so the three must be changed together.
    const Range general[8] = {
        {1, 60, QStringLiteral("監視間隔は 1～60 秒です（範囲の外は 60 秒として読まれます）")},
        {0, 1, QStringLiteral("表示は 0（文字表示）か 1（画像表示）です")},
        {0, 2, QStringLiteral("監視する端末の台数は 0～2 です")},
        {0, 1, QStringLiteral("ルーターは 0（あり）か 1（なし）です")},
        {0, 1, QStringLiteral("プリンターは 0（あり）か 1（なし）です")},
        {0, 1, QStringLiteral("DHCP は 0（使っている）か 1（使っていない）です")},
        {0, 1, QStringLiteral("ログは 1（記録する）か 0（記録しない）です")},
        {1, 255, QStringLiteral("TTL は 1～255 です（範囲の外は 128 として読まれます）")},
    };
    const QString itemNames[8] = {QStringLiteral("監視間隔"), QStringLiteral("表示"),
                                  QStringLiteral("端末の台数"), QStringLiteral("ルーター"),
                                  QStringLiteral("プリンター"), QStringLiteral("DHCP"),
                                  QStringLiteral("ログ"), QStringLiteral("TTL")};
    int content = 0;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const int lineNo = int(n + 1);
        if (lines[n].trimmed().isEmpty())
            continue;
        // Counts lines that are not blank: 0 is the line of general settings, 1 and 2 are the two
        // window lines, and from 3 on the lines are surplus.
        const int which = content++;
        if (which == 3)
            problems.append({name, lineNo, QStringLiteral("行は3行です：%1行目からは使われません")
                                               .arg(lineNo)});
        const auto items = itemsOf(name, lineNo, lines[n], problems);
        if (!items || which >= 3)
            continue;
        const int wanted = which == 0 ? 8 : 4;
        if (items->size() != wanted) {
            problems.append({name, lineNo,
                             which == 0
                                 ? QStringLiteral("1行目には項目が8つ必要ですが%1つあります（監視間隔,"
                                                  "表示,端末の台数,ルーター,プリンター,DHCP,ログ,TTL）")
                                       .arg(items->size())
                                 : QStringLiteral("%1行目には項目が4つ必要ですが%2つあります（幅,高さ,"
                                                  "左,上）")
                                       .arg(lineNo)
                                       .arg(items->size())});
            continue;
        }
        for (int k = 0; k < wanted; ++k) {
            const ItemReader::Item &item = (*items)[k];
            QString reason;
            if (which == 0) {
                // The order of the branches matters: only a value inside its range reaches the one
                // for k == 5, so a DHCP value of 2 is reported and leaves dhcp true, while 1 sets
                // it to false.
                const auto v = ItemReader::toWhole(item, SHRT_MIN, SHRT_MAX, &reason);
                if (!v)
                    problems.append({name, lineNo, itemNames[k] + QStringLiteral("：") + reason});
                else if (*v < general[k].min || *v > general[k].max)
                    problems.append({name, lineNo,
                                     QStringLiteral("%1「%2」：").arg(itemNames[k], item.value) +
                                         general[k].meaning});
                else if (k == 5)
                    dhcp = *v == 0;
            } else if (k == 2) {
                // Of width, height, left and top, only the left position must be a whole number;
                // the other three may have a fraction.
                if (!ItemReader::toWhole(item, INT_MIN, INT_MAX, &reason))
                    problems.append({name, lineNo, reason});
            } else {
                // The value is read as a double but must fit a float, so a magnitude above
                // FLT_MAX, about 3.4e38, is reported for either sign.
                const auto v = ItemReader::toNumber(item, &reason);
                if (!v)
                    problems.append({name, lineNo, reason});
                else if (std::fabs(*v) > double(FLT_MAX))
                    problems.append({name, lineNo,
                                     QStringLiteral("数値「%1」が範囲を超えています").arg(item.value)});
            }
        }
    }
    if (content < 3)
        problems.append({name, 0, QStringLiteral("行が3行必要ですが%1行しかありません").arg(content)});
    return dhcp;
}

// The line of the last key of that name in a [Metrics] section (the one in force), 0 if none.
int metricsKeyLine(const QString &text, QLatin1String key)
{
    int line = 0;
    QString section;
    const QStringList lines = text.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        // Trimming also drops the CR that splitting at LF leaves, without which a section line
        // would not end with its bracket.
        const QString bare = lines[n].trimmed();
        if (bare.startsWith(u'[') && bare.endsWith(u']'))
            section = bare.mid(1, bare.size() - 2).trimmed();
        else if (section.compare(QLatin1String("Metrics"), Qt::CaseInsensitive) == 0 &&
                 bare.section(u'=', 0, 0).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            line = int(n + 1);
    }
    return line;
}

// The rules of Options.ini are those the programs read it by; the metrics settings are
// checked as the service reads them (the web configuration file named relative to the
// working folder).
void checkOptions(const QString &text, QList<ConfigProblem> &problems)
{
    // Filled by optionsProblems() along with its findings. The checks below work on these values
    // and pass over an empty one as a setting not given.
    Options read;
    for (const OptionsProblem &p : optionsProblems(text, &read))
        problems.append({kOptionsFileName, p.line, p.reason});
    QString error;
    ListenAddress address;
    if (!read.metricsListen.isEmpty() && !parseListenAddress(read.metricsListen, address, &error))
        problems.append({kOptionsFileName, metricsKeyLine(text, QLatin1String("Listen")), error});
    SourceNetworks allow;
    if (!read.metricsAllow.isEmpty() && !parseSourceNetworks(read.metricsAllow, allow, &error))
        problems.append({kOptionsFileName, metricsKeyLine(text, QLatin1String("Allow")), error});
    // The web configuration file is really loaded here. Whatever is wrong inside it is told at the
    // line of Options.ini that names it.
    if (!read.webConfigFile.isEmpty() && !WebConfig::load(read.webConfigFile, &error))
        problems.append({kOptionsFileName, metricsKeyLine(text, QLatin1String("WebConfigFile")), error});
}

} // namespace

QList<ConfigProblem> checkConfigFiles()
{
    QList<ConfigProblem> problems;
    const FileText table = readForCheck(kPointTableFileName, problems);
    // One list serves two files in turn: exchange() takes out what was found for the point table
    // and leaves the list empty for the settings.
    QList<ConfigProblem> tableProblems = std::exchange(problems, {});
    const FileText settings = readForCheck(kSettingsFileName, problems);
    // Stays true when the settings are missing or unreadable, for the same leniency as in
    // checkSettings().
    bool lookedUp = true;
    if (settings.read)
        lookedUp = checkSettings(settings, problems);
    else if (!settings.present)
        problems.append({kSettingsFileName, 0, QStringLiteral("ファイルがありません")});
    QList<ConfigProblem> settingsProblems = std::exchange(problems, {});
    // The table was read first but can be checked only now that lookedUp is known.
    if (table.read)
        checkPointTable(table, lookedUp, tableProblems);
    else if (!table.present)
        tableProblems.append({kPointTableFileName, 0, QStringLiteral("ファイルがありません")});

    QList<ConfigProblem> optionsFound;
    const FileText options = readForCheck(kOptionsFileName, optionsFound);
    if (options.read)
        checkOptions(options.text, optionsFound);
    // Each file's problems in line order, what concerns the whole file last.
    for (QList<ConfigProblem> *found : {&tableProblems, &settingsProblems, &optionsFound})
        std::stable_sort(found->begin(), found->end(), [](const ConfigProblem &a, const ConfigProblem &b) {
            return (a.line > 0 ? a.line : INT_MAX) < (b.line > 0 ? b.line : INT_MAX);
        });
    return tableProblems + settingsProblems + optionsFound;
}

QString formatProblem(const QString &folder, const ConfigProblem &p)
{
    // An absolute file name comes through unchanged; others are joined to the folder.
    const QString path = QDir(folder).filePath(p.file);
    return p.line > 0 ? QStringLiteral("%1:%2: %3").arg(path).arg(p.line).arg(p.text)
                      : QStringLiteral("%1: %2").arg(path, p.text);
}

} // namespace quorvel
