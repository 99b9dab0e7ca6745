/*
 * Turns the settings and the geometry of two windows into sixteen comma-separated items and back.
 * formatSettings() writes 8 + 4 + 4 items on three lines, and parseSettings() picks them up again
 * by index, so the order in the two functions must change together. Parsing works on a copy of the
 * state and stores it only after the last item has converted, so a bad file leaves the caller's
 * settings as they were.
 */
#include "config/SettingsFile.h"

#include "config/FileMessages.h"
#include "config/ItemReader.h"
#include "core/PublicModule.h"
#include "core/Ttl.h"

#include <QStringList>

#include <cfloat>
#include <climits>
#include <cmath>

namespace quorvel
{

QString formatSingle(double value)
{
    const float single = float(value);
    // Tested after narrowing, so negative zero and values too small for single precision also come
    // out as a plain 0.
    if (single == 0.0f)
        return QStringLiteral("0");
    // Format 'g' changes to an exponent when seven digits do not reach: 12345678 becomes
    // 1.234568e+07, written with a capital E.
    QString text = QString::number(double(single), 'g', 7);
    text.replace(u'e', u'E');
    return text;
}

QString formatSettings(const PublicModule &s, const WindowGeometry &cui, const WindowGeometry &gui)
{
    auto geometryLine = [](const WindowGeometry &g) {
        const QStringList items = {formatSingle(g.width), formatSingle(g.height),
                                   formatSingle(g.left), formatSingle(g.top)};
        return items.join(u',') + QStringLiteral("\r\n");
    };
    QString text = QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8\r\n")
                       .arg(s.intInterval)
                       .arg(s.intViewMode)
                       .arg(s.vntTermCount)
                       .arg(s.vntRouter)
                       .arg(s.vntPrinter)
                       .arg(s.intDHCP)
                       .arg(s.intLogging)
                       .arg(s.intTTL);
    return text + geometryLine(cui) + geometryLine(gui);
}

FileResult SaveSettings(const PublicModule &state, const WindowGeometry &cui,
                        const WindowGeometry &gui)
{
    return writeConfigFile(kSettingsFileName, formatSettings(state, cui, gui));
}

bool SettingsExist()
{
    return configFileExists(kSettingsFileName);
}

FileResult parseSettings(const QString &text, const QString &fileName, PublicModule &state,
                         bool checkRanges)
{
    ItemReader reader(text);
    ItemReader::Item items[16];
    for (int k = 0; k < 16; ++k) {
        const auto item = reader.next();
        if (!item) {
            // next() gives nothing both for malformed text and at the end of the text; only the
            // first leaves an error, which is reported in preference to the item count.
            if (!reader.error().isEmpty())
                return FileResult::badContent(
                    malformedFileMessage(fileName, reader.errorLine(), reader.error()));
            // Short of items: named at the line of the last item there is.
            return FileResult::badContent(malformedFileMessage(
                fileName, k > 0 ? items[k - 1].line : 1,
                QStringLiteral("項目が16個必要ですが%1個しかありません").arg(k)));
        }
        items[k] = *item;
    }
    PublicModule s = state;
    QString reason;
    int bad = -1;
    // The first failure sets bad and turns the later conversions into no-ops, so reason and the
    // reported line both belong to the first bad item.
    auto whole16 = [&](int k, int16_t &out) {
        if (bad >= 0)
            return;
        if (const auto v = ItemReader::toWhole(items[k], SHRT_MIN, SHRT_MAX, &reason))
            out = int16_t(*v);
        else
            bad = k;
    };
    auto whole32 = [&](int k, auto &out) {
        if (bad >= 0)
            return;
        if (const auto v = ItemReader::toWhole(items[k], INT_MIN, INT_MAX, &reason))
            out = int(*v);
        else
            bad = k;
    };
    // Geometry is written in single precision: a value beyond it could not be written back.
    auto number = [&](int k, double &out) {
        if (bad >= 0)
            return;
        const auto v = ItemReader::toNumber(items[k], &reason);
        // FLT_MAX is about 3.4E+38, so 1E+39 is refused although a double can hold it. A NaN fails
        // this comparison too.
        if (v && std::fabs(*v) <= double(FLT_MAX)) {
            out = *v;
            return;
        }
        if (v)
            reason =
                QStringLiteral("数値「%1」が範囲を超えています").arg(quotedItem(items[k].value));
        bad = k;
    };
    whole16(0, s.intInterval);
    whole16(1, s.intViewMode);
    whole32(2, s.vntTermCount);
    whole32(3, s.vntRouter);
    whole32(4, s.vntPrinter);
    whole16(5, s.intDHCP);
    whole16(6, s.intLogging);
    whole16(7, s.intTTL);
    number(8, s.vntCuiWidth);
    number(9, s.vntCuiHeight);
    whole32(10, s.intCuiLeft);
    number(11, s.vntCuiTop);
    number(12, s.vntGuiWidth);
    number(13, s.vntGuiHeight);
    whole32(14, s.intGuiLeft);
    number(15, s.vntGuiTop);
    if (bad >= 0)
        return FileResult::badContent(malformedFileMessage(fileName, items[bad].line, reason));
    if (checkRanges) {
        // An interval of 0 or 61 becomes 60, not the nearest limit.
        if (s.intInterval < 1 || s.intInterval > 60)
            s.intInterval = 60;
        // The result is between 1 and 255, so the cast loses nothing. The prober applies the same
        // function to each request before it sends.
        s.intTTL = int16_t(effectiveTtl(s.intTTL));
    }
    state = s;
    return FileResult::success();
}

FileResult LoadSettings(PublicModule &state, bool checkRanges)
{
    QString text;
    if (FileResult r = readConfigFile(kSettingsFileName, text); !r)
        return r;
    return parseSettings(text, kSettingsFileName, state, checkRanges);
}

} // namespace quorvel
