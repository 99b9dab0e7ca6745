#pragma once

#include <QString>

namespace quorvel
{

inline const QString kPointTableFileName = QStringLiteral("Environment.ini");
inline const QString kSettingsFileName = QStringLiteral("Quorvel.ini");

// The largest file read as a configuration file; the largest legal one is a few hundred
// bytes, so anything bigger is not one.
inline constexpr qsizetype kMaxConfigFileBytes = 1024 * 1024;

// Outcome of reading or writing a configuration file. On failure, error is a Japanese
// sentence naming the file (and the line, for a malformed file), ready for a message box.
struct FileResult {
    bool ok = true;
    QString error;
    // The file was read, but what it holds is not a configuration this program can use
    // (not text, too large, a bad item). Unlike an unreadable file, it can be set aside.
    bool malformed = false;
    static FileResult success() { return {}; }
    static FileResult failure(const QString &message) { return {false, message}; }
    static FileResult badContent(const QString &message) { return {false, message, true}; }
    explicit operator bool() const { return ok; }
};

// Reads a regular file of at most kMaxConfigFileBytes as text (see decodeConfigText).
// Anything else (missing, unreadable, a folder, a FIFO, a device, a socket) fails at once
// without waiting; a file too large or not valid text fails as malformed.
FileResult readConfigFile(const QString &fileName, QString &text);
// Replaces the file atomically: a crash or a full disk leaves the previous file whole.
// A symbolic link is followed only under the rules of replaceFileContents (FileReplace.h).
FileResult writeConfigFile(const QString &fileName, const QString &text);
// The same with the text already encoded.
FileResult writeConfigBytes(const QString &fileName, const QByteArray &bytes);

bool configFileExists(const QString &fileName);

QString malformedFileMessage(const QString &fileName, int line, const QString &reason);

} // namespace quorvel
