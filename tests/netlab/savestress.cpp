// Saves both configuration files in the current folder over and over, alternating between
// two contents, until killed. With --refs DIR it writes the two versions of each file to
// DIR (as Environment.ini.a / .b, Quorvel.ini.a / .b) and exits. With --clean it removes
// what killed saves left, as a start of the program does, and exits.
#include "config/BrokenFiles.h"
#include "config/PointTableFile.h"
#include "config/SettingsFile.h"
#include "core/PublicModule.h"

#include <QDir>

#include <cstdio>
#include <cstring>

using namespace quorvel;

namespace
{

PublicModule version(bool b)
{
    PublicModule s;
    s.applyDefaultSettings();
    for (int i = 0; i < 6; ++i) {
        // Long texts make each save take long enough to be caught half-way.
        s.strPoint[i][0] = QString(b ? "新しい名前-%1-" : "old-name-%1-").arg(i).repeated(200);
        s.strPoint[i][1] = b ? QStringLiteral("127.0.0.%1").arg(i + 1) : kMarkerNotMonitoring;
        s.intPoint[i][1] = int16_t(i);
    }
    s.intInterval = b ? 30 : 60;
    return s;
}

WindowGeometry geometry(bool b)
{
    return b ? WindowGeometry{6000, 4500, 40000, 90} : WindowGeometry{5055, 4150, 0, 0};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && !std::strcmp(argv[1], "--refs")) {
        const QString dir = QString::fromLocal8Bit(argv[2]);
        for (bool b : {false, true}) {
            const QString suffix = b ? ".b" : ".a";
            QFile t(dir + "/Environment.ini" + suffix), s(dir + "/Quorvel.ini" + suffix);
            if (!t.open(QIODevice::WriteOnly) || !s.open(QIODevice::WriteOnly))
                return 2;
            t.write(formatPointTable(version(b)).toUtf8());
            s.write(formatSettings(version(b), geometry(b), geometry(b)).toUtf8());
        }
        return 0;
    }
    if (argc == 2 && !std::strcmp(argv[1], "--clean")) {
        std::printf("%d\n", int(removeInterruptedSaves().size()));
        return 0;
    }
    for (unsigned n = 0;; ++n) {
        const bool b = n & 1;
        if (!SavePointTable(version(b)) || !SaveSettings(version(b), geometry(b), geometry(b))) {
            std::fprintf(stderr, "save failed\n");
            return 3;
        }
    }
}
