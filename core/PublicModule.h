#pragma once

#include <QString>
#include <cstdint>

namespace quorvel
{

// Address of the Internet point (point 0): a public host that always answers ICMP echo.
inline constexpr char kInternetAddress[] = "1.1.1.1";
inline constexpr char kLoopbackAddress[] = "127.0.0.1";

// Marker texts that stand in the point table instead of a name or an address.
inline const QString kMarkerUnused = QStringLiteral("未使用");
inline const QString kMarkerNotMonitoring = QStringLiteral("Not Monitoring");
inline const QString kMarkerDhcp = QStringLiteral("DHCPにより割り当て");
inline const QString kMarkerUnknownHost = QStringLiteral("Unknown Host");

inline constexpr int kPointRows = 11; // room in the shared arrays
inline constexpr int kPointCount = 6; // points that are monitored, shown and saved

// Role captions of points 0 to 5 (placeholders of the text view, row captions of the
// point settings dialog).
QString roleCaption(int point);

// The state every window and procedure shares. One instance lives for the whole run;
// everything reads and writes it in place.
struct PublicModule {
    // strPoint[i][0] name, strPoint[i][1] address text or marker.
    QString strPoint[kPointRows][2];
    // intPoint[i][0] DHCP flag (1 = looked up from the name), intPoint[i][1] role code.
    int16_t intPoint[kPointRows][2] = {};
    int16_t intPingResult[kPointRows] = {};
    int16_t intPointNo = 0;

    int16_t intInterval = 0;
    int16_t intViewMode = 0;
    int vntTermCount = 0;
    int vntRouter = 0;
    int vntPrinter = 0;
    int16_t intDHCP = 0;
    int16_t intLogging = 0;
    int16_t intTTL = 0;
    int16_t intConfigured = 0;

    // Stored outer geometry of the two views, in twips. The left edges are wider than
    // 16 bits so that a window far out on a second monitor survives a save and a load.
    double vntCuiWidth = 0, vntCuiHeight = 0, vntCuiTop = 0;
    int32_t intCuiLeft = 0;
    double vntGuiWidth = 0, vntGuiHeight = 0, vntGuiTop = 0;
    int32_t intGuiLeft = 0;

    // Every setting and geometry value to its default; the point table is left alone.
    void applyDefaultSettings();

    // The view that passes write and that the views' commands show again: any mode but 0
    // is the graphic view.
    bool graphicViewActive() const { return intViewMode != 0; }
    // The view opened at start-up and when the environment dialog is left by Cancel: only
    // mode 1, which the program writes itself, is the graphic view. A hand-edited mode thus
    // opens the text view while passes write the hidden graphic view.
    bool graphicViewAtStart() const { return intViewMode == 1; }
};

} // namespace quorvel
