#include "config/ModuleIPCheck.h"
#include "core/NumberText.h"

#include <cstdint>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const int16_t verdict = CheckIPFormat(text);
    const auto address = readDottedAddress(text);
    // Whatever the probe would send to, the check accepts as well.
    if (address && verdict != -1)
        __builtin_trap();
    readNumberText(text, true);
    return 0;
}
