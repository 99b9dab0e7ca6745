#include "config/PointTableFile.h"
#include "config/TextCodec.h"
#include "core/PublicModule.h"

#include <cstdint>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text =
        decodeConfigText(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    for (bool toEnd : {true, false}) {
        PublicModule state;
        const FileResult r = parsePointTable(text, kPointTableFileName, state, toEnd);
        if (r.ok == r.error.isEmpty())
            continue;
        __builtin_trap(); // an error must come with its message, success without one
    }
    return 0;
}
