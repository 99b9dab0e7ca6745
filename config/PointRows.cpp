/*
 * Fills, checks and copies the rows of the point table, where strPoint holds a name and an address
 * and intPoint a DHCP flag and a role code. For a device row, openPointRow writes the table and
 * returns the state of the controls, and setAddressFixed then changes the flag alone. Typed text
 * reaches the table through storeDeviceEntries, which checks nothing, so checkDeviceEntries has to
 * come first.
 */
#include "config/PointRows.h"

#include "config/ModuleIPCheck.h"

namespace quorvel
{

namespace
{

const QString kIncomplete = QStringLiteral("設定が未了です。設定しなおしてください。");
const QString kBadAddress = QStringLiteral(
    "IPアドレスの入力形式が正しくありません。***.***.***.*** の形式で正しく入力してください。");
const QString kQuote = QStringLiteral("接続端末名称とIPアドレスには「\"」（ダブルクォーテーション）"
                                      "を使用できません。入力しなおしてください。");

} // namespace

QString internetHostWarning()
{
    return QStringLiteral("インターネットの確認先の入力形式が正しくありません。"
                          "***.***.***.*** の形式で正しく入力してください。");
}

// With vntTermCount 1 only row 2 of the terminals is in use, with 2 both rows 2 and 3; rows 4 and
// 5 are in use unless their setting is 1. The built-in rows give false.
bool pointRowInUse(const PublicModule &s, int row)
{
    switch (row) {
    case 2:
        return s.vntTermCount == 1 || s.vntTermCount == 2;
    case 3:
        return s.vntTermCount == 2;
    case 4:
        return s.vntRouter != 1;
    case 5:
        return s.vntPrinter != 1;
    }
    return false;
}

int16_t pointRoleCode(int row)
{
    return row <= 3 ? 2 : int16_t(row - 1);
}

bool isAddressMarker(const QString &text)
{
    return text == kMarkerDhcp || text == kMarkerNotMonitoring || text == kMarkerUnknownHost;
}

void setBuiltInPoints(PublicModule &s)
{
    s.strPoint[0][0] = QStringLiteral("インターネット");
    s.strPoint[0][1] = QString::fromLatin1(kInternetAddress);
    s.intPoint[0][0] = 0;
    s.intPoint[0][1] = 0;
    s.strPoint[1][0] = QStringLiteral("ループバック");
    s.strPoint[1][1] = QString::fromLatin1(kLoopbackAddress);
    s.intPoint[1][0] = 0;
    s.intPoint[1][1] = 1;
}

PointRowView openPointRow(PublicModule &s, int i)
{
    PointRowView v;
    // A row marked unused, or any row before the first configuration, does not get its stored
    // texts shown again; they are reset below.
    const bool fresh = s.strPoint[i][0] == kMarkerUnused || s.intConfigured == 0;
    if (!pointRowInUse(s, i)) {
        s.strPoint[i][0] = kMarkerUnused;
        s.strPoint[i][1] = kMarkerNotMonitoring;
        s.intPoint[i][0] = 0;
    } else if (s.intDHCP != 0) {
        if (fresh)
            s.strPoint[i][0] = s.strPoint[i][1] = QString();
        s.intPoint[i][0] = 0;
        v.nameEnabled = v.addressEnabled = true;
    } else {
        v.ticked = !fresh && s.intPoint[i][0] == 0 && !isAddressMarker(s.strPoint[i][1]);
        if (fresh) {
            s.strPoint[i][0].clear();
            s.strPoint[i][1] = kMarkerDhcp;
        }
        s.intPoint[i][0] = v.ticked ? 0 : 1;
        v.nameEnabled = v.tickEnabled = true;
        v.addressEnabled = v.ticked;
    }
    s.intPoint[i][1] = pointRoleCode(i);
    v.name = s.strPoint[i][0];
    v.address = s.strPoint[i][1];
    return v;
}

QString setAddressFixed(PublicModule &s, int row, bool fixed)
{
    s.intPoint[row][0] = fixed ? 0 : 1;
    return fixed ? QString() : kMarkerDhcp;
}

QString checkDeviceEntries(const PublicModule &s, const DeviceEntries &entries)
{
    for (int i = kFirstDeviceRow; i <= kLastDeviceRow; ++i) {
        const PointEntry &e = entries[size_t(i - kFirstDeviceRow)];
        // Under DHCP an empty address gets past this test but fails the format check below, since
        // only a marker or a dotted address passes there.
        if (pointRowInUse(s, i) && (e.name.isEmpty() || (s.intDHCP != 0 && e.address.isEmpty())))
            return kIncomplete;
    }
    for (const PointEntry &e : entries)
        if (e.name.contains(u'"') || e.address.contains(u'"'))
            return kQuote;
    for (const PointEntry &e : entries)
        if (!isAddressMarker(e.address) && CheckIPFormat(e.address) == 0)
            return kBadAddress;
    return QString();
}

// The flags and role codes stay as openPointRow and setAddressFixed left them.
void storeDeviceEntries(PublicModule &s, const DeviceEntries &entries)
{
    for (int i = kFirstDeviceRow; i <= kLastDeviceRow; ++i) {
        s.strPoint[i][0] = entries[size_t(i - kFirstDeviceRow)].name;
        s.strPoint[i][1] = entries[size_t(i - kFirstDeviceRow)].address;
    }
}

void copyPointTable(const PublicModule &from, PublicModule &to)
{
    for (int i = 0; i < kPointRows; ++i) {
        for (int k = 0; k < 2; ++k) {
            to.strPoint[i][k] = from.strPoint[i][k];
            to.intPoint[i][k] = from.intPoint[i][k];
        }
    }
}

} // namespace quorvel
