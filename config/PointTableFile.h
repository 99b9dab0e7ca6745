#pragma once

#include "config/ConfigFile.h"

namespace quorvel
{

struct PublicModule;

// "Environment.ini": one record per point 0 to 5, "name","address",dhcpFlag,roleCode CR LF.
QString formatPointTable(const PublicModule &state);
FileResult SavePointTable(const PublicModule &state);
// toEndOfFile: up to 11 records, as many as the file holds (start-up); otherwise exactly
// six (after a cancelled point settings dialog). On failure nothing in state changes.
FileResult LoadPointTable(PublicModule &state, bool toEndOfFile);
bool PointTableExists();

// Reads point table text into state; fileName only names the file in error messages.
FileResult parsePointTable(const QString &text, const QString &fileName, PublicModule &state,
                           bool toEndOfFile);

} // namespace quorvel
