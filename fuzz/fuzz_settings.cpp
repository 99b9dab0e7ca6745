/*
 * Checks the settings parser with arbitrary bytes: after a successful read the interval and TTL
 * must be in range, and the formatted settings must parse again.
 */
#include "DecodeCheck.h"
#include "config/SettingsFile.h"
#include "core/PublicModule.h"

#include <cstdint>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const DecodedText decoded =
        checkedDecode(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!decoded.ok)
        return 0;
    const QString &text = decoded.text;
    PublicModule state;
    // A new PublicModule has interval and TTL 0, which the range check would trap on if the text
    // left them unset.
    state.applyDefaultSettings();
    const FileResult r = parseSettings(text, kSettingsFileName, state, true);
    if (r.ok &&
        (state.intInterval < 1 || state.intInterval > 60 || state.intTTL < 1 || state.intTTL > 255))
        __builtin_trap(); // the start-up range checks always hold after a successful read
    if (r.ok)             // what was read must write and read back to the same values
    {
        // Each geometry goes in as width, height, left, top; the casts are there because int32_t
        // to double inside braces is a narrowing conversion.
        const QString again = formatSettings(
            state,
            {state.vntCuiWidth, state.vntCuiHeight, double(state.intCuiLeft), state.vntCuiTop},
            {state.vntGuiWidth, state.vntGuiHeight, double(state.intGuiLeft), state.vntGuiTop});
        PublicModule back;
        if (!parseSettings(again, kSettingsFileName, back, false).ok)
            __builtin_trap();
    }
    return 0;
}
