#pragma once

#include <QString>
#include <cstdint>

namespace quorvel
{

// -1 when text has the shape of a dotted IPv4 address (exactly three full stops, four parts
// of number text each worth 0 to 255), else 0. The text is never changed.
int16_t CheckIPFormat(const QString &text);

} // namespace quorvel
