/*
 * Supplies the fixed caption of each monitoring point and the default settings.
 */
#include "core/PublicModule.h"

#include "core/Ttl.h"

namespace quorvel
{

QString roleCaption(int point)
{
    static const char *const captions[kPointCount] = {
        "インターネット", "ループバック", "監視端末①",
        "監視端末②",      "ルーター",     "ネットワークプリンタ",
    };
    // An index outside the table gives a null string instead of reading past the array.
    if (point < 0 || point >= kPointCount)
        return QString();
    return QString::fromUtf8(captions[point]);
}

// Resets only the settings listed here; the point table strPoint keeps its names and addresses.
void PublicModule::applyDefaultSettings()
{
    intInterval = 60;
    intViewMode = 0;
    vntTermCount = 0;
    vntRouter = 0;
    vntPrinter = 0;
    intDHCP = 0;
    intLogging = 1;
    intTTL = kDefaultTtl;
    vntCuiWidth = 5055;
    vntCuiHeight = 4150;
    intCuiLeft = 0;
    vntCuiTop = 0;
    vntGuiWidth = 3570;
    vntGuiHeight = 3660;
    intGuiLeft = 0;
    vntGuiTop = 0;
}

} // namespace quorvel
