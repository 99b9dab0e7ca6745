#pragma once

#include <QString>

namespace quorvel
{

// Texts of the configuration files' messages. Everything taken from a file or the
// system is made visible and kept short, so that a message box stays readable.

// The file's full path as the user finds it, with invisible characters escaped.
QString shownPath(const QString &fileName);

// A text taken from a file, for quoting inside 「」: cut to 40 characters with "…", and
// control, format and replacement characters shown as escapes (\x1A, \uFFFD).
QString quotedItem(const QString &text);
QString visibleText(const QString &text);

} // namespace quorvel
