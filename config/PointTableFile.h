#pragma once

#include "config/ConfigFile.h"

namespace quorvel
{

struct PublicModule;

// "Environment.ini": one record per point 0 to 5, "name","address",dhcpFlag,roleCode CR LF.
QString formatPointTable(const PublicModule &state);
// Writes the file now (the dialogs and the close sequence, which need the result at once).
FileResult SavePointTable(const PublicModule &state);

// Writes of the point table come one at a time from any thread, in the order they were
// handed over: take a ticket when the bytes are made, on the thread that made them, then
// write with it, on any thread. A write whose ticket is older than one already written is
// dropped (newer rows are in the file). The bytes last written or read are remembered.
struct PointTableWrite {
    QByteArray bytes;
    quint64 ticket = 0;
};
PointTableWrite preparePointTableWrite(const PublicModule &state);
FileResult writePointTable(const PointTableWrite &write);
// True when the file's bytes would be those last written or read by this process.
bool pointTableUnchanged(const PointTableWrite &write);
// toEndOfFile: up to 11 records, as many as the file holds (start-up); otherwise exactly
// six (after a cancelled point settings dialog). On failure nothing in state changes.
FileResult LoadPointTable(PublicModule &state, bool toEndOfFile);
bool PointTableExists();

// Reads point table text into state; fileName only names the file in error messages.
FileResult parsePointTable(const QString &text, const QString &fileName, PublicModule &state,
                           bool toEndOfFile);

} // namespace quorvel
