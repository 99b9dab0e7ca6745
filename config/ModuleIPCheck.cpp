/*
 * Tests text for the dotted IPv4 shape by splitting it and range-checking the parts; the first
 * failure gives 0.
 */
#include "config/ModuleIPCheck.h"

#include "core/NumberText.h"

namespace quorvel
{

int16_t CheckIPFormat(const QString &text)
{
    QStringView parts[4];
    if (!splitFourParts(text, parts))
        return 0;
    for (const QStringView &part : parts) {
        const auto value = readNumberText(part);
        if (!value || *value < 0 || *value > 255)
            return 0;
    }
    return -1;
}

} // namespace quorvel
