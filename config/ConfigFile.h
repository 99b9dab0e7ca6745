#pragma once

#include <QString>

namespace quorvel
{

inline const QString kPointTableFileName = QStringLiteral("Environment.ini");
inline const QString kSettingsFileName = QStringLiteral("Quorvel.ini");

// Outcome of reading or writing a configuration file. On failure, error is a Japanese
// sentence naming the file (and the line, for a malformed file), ready for a message box.
struct FileResult {
    bool ok = true;
    QString error;
    static FileResult success() { return {}; }
    static FileResult failure(const QString &message) { return {false, message}; }
    explicit operator bool() const { return ok; }
};

// Reads the whole file as text; a missing, unreadable file or a folder in its place fails.
FileResult readConfigFile(const QString &fileName, QString &text);
// Replaces the file atomically: a crash or a full disk leaves the previous file whole.
FileResult writeConfigFile(const QString &fileName, const QString &text);

bool configFileExists(const QString &fileName);

QString malformedFileMessage(const QString &fileName, int line, const QString &reason);

} // namespace quorvel
