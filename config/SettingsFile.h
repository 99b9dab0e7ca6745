#pragma once

#include "config/ConfigFile.h"

namespace quorvel
{

struct PublicModule;

// Outer window geometry in twips, as the window reports it.
struct WindowGeometry {
    double width = 0, height = 0, left = 0, top = 0;
};

// A geometry value as a single-precision number with at most seven significant digits.
QString formatSingle(double value);

// "Quorvel.ini": line 1 the eight general settings, lines 2 and 3 the geometry of the text
// and the graphic view.
QString formatSettings(const PublicModule &state, const WindowGeometry &cui,
                       const WindowGeometry &gui);
FileResult SaveSettings(const PublicModule &state, const WindowGeometry &cui,
                        const WindowGeometry &gui);
// Reads the next sixteen items; with checkRanges (start-up) an interval outside 1-60
// becomes 60 and a time-to-live outside 1-255 becomes 128. On failure nothing changes.
FileResult LoadSettings(PublicModule &state, bool checkRanges);
bool SettingsExist();

FileResult parseSettings(const QString &text, const QString &fileName, PublicModule &state,
                         bool checkRanges);

} // namespace quorvel
