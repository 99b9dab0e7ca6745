/*
 * Checks the point table parser with arbitrary bytes, in both toEnd modes, and checks that a table
 * it accepts survives being formatted and parsed again. Input that does not decode is dropped.
 */
#include "DecodeCheck.h"
#include "config/PointTableFile.h"
#include "core/PublicModule.h"

#include <cstdint>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const DecodedText decoded =
        checkedDecode(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!decoded.ok)
        return 0;
    for (bool toEnd : {true, false}) {
        PublicModule state;
        const FileResult r = parsePointTable(decoded.text, kPointTableFileName, state, toEnd);
        // Two results pass: ok with no error text and malformed false, or not ok with a text and
        // malformed true. All others reach the trap below.
        if (r.ok == r.error.isEmpty() && r.ok != r.malformed) {
            if (!r.ok)
                continue;
            // What was read must write and read back to the same table.
            PublicModule back;
            if (!parsePointTable(formatPointTable(state), kPointTableFileName, back, false).ok)
                __builtin_trap();
            // Rows from kPointCount on are only spare room and are not compared.
            for (int i = 0; i < kPointCount; ++i)
                if (back.strPoint[i][0] != state.strPoint[i][0] ||
                    back.strPoint[i][1] != state.strPoint[i][1] ||
                    back.intPoint[i][0] != state.intPoint[i][0] ||
                    back.intPoint[i][1] != state.intPoint[i][1])
                    __builtin_trap();
            continue;
        }
        __builtin_trap(); // an error must come with its message, success without one
    }
    return 0;
}
