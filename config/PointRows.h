#pragma once

#include "core/PublicModule.h"

#include <QString>

#include <array>
#include <cstdint>

namespace quorvel
{

// Rows 2 to 5 of the point table are the devices that the user names in the point settings
// dialog; rows 0 and 1 (the Internet host and the loopback) are built in.
inline constexpr int kFirstDeviceRow = 2;
inline constexpr int kLastDeviceRow = 5;

// Whether a device row is watched under the environment choices in force.
bool pointRowInUse(const PublicModule &state, int row);
// Role code of a device row: 2 terminal, 3 router, 4 network printer.
int16_t pointRoleCode(int row);
// The marker texts that may stand where an address belongs.
bool isAddressMarker(const QString &text);

// What the point settings dialog shows for a device row.
struct PointRowView {
    QString name, address;
    bool nameEnabled = false, addressEnabled = false, tickEnabled = false, ticked = false;
};

// At the first configuration: the Internet and loopback rows with their built-in values.
void setBuiltInPoints(PublicModule &state);
// Prepares a device row as the dialog opens: the row is written into the table at once
// (name, address or marker, DHCP flag and role code) and its controls' state is returned.
// With DHCP in use, an address the user had fixed keeps its flag 0 and reopens ticked.
PointRowView openPointRow(PublicModule &state, int row);
// The row's "fixed address" box was ticked or unticked: the DHCP flag follows it, and the
// address box shows the text returned (empty to be typed in, or the DHCP marker).
QString setAddressFixed(PublicModule &state, int row, bool fixed);

// What the user typed into the device rows, rows 2 to 5.
struct PointEntry {
    QString name, address;
};
using DeviceEntries = std::array<PointEntry, kLastDeviceRow - kFirstDeviceRow + 1>;

// The warning the OK button gives for these entries, or an empty text when they may be
// stored: a row in use without a name (or, with fixed addresses, without an address), then a
// double quote anywhere, then an address that is neither a marker nor a dotted address.
QString checkDeviceEntries(const PublicModule &state, const DeviceEntries &entries);
void storeDeviceEntries(PublicModule &state, const DeviceEntries &entries);

// Names, addresses, DHCP flags and role codes of every row, from one state into another.
void copyPointTable(const PublicModule &from, PublicModule &to);

// The warning for an Internet host that is not a dotted IPv4 address.
QString internetHostWarning();

} // namespace quorvel
