#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel
{

// Outcome of replacing a file: error is the errno of a failed step (0 when none); refusal,
// when not empty, says in Japanese why the rules forbade the write (nothing was written).
struct ReplaceOutcome {
    int error = 0;
    QString refusal;
    bool throughLink = false; // the refusal concerns a symbolic link in the file's place
    bool ok() const { return error == 0 && refusal.isEmpty(); }
};

// What follows the file's name in the name of a save's temporary file, before six random
// letters or digits: ".Environment.ini.quorvel-a1B2c3".
inline constexpr char kTemporaryMark[] = ".quorvel-";

// Replaces the contents of fileName atomically: a temporary file beside the target (named as
// above), synced,
// then renamed over it, so a crash or a full disk leaves the previous contents whole. The
// file keeps its permissions. A symbolic link in its place is resolved once and the target
// replaced only when the link and the target belong to the user the program runs as and the
// target is a regular file in a folder of the user's; anything else that is not a regular
// file (a folder, a FIFO) is refused too.
ReplaceOutcome replaceFileContents(const QString &fileName, const QByteArray &bytes);

} // namespace quorvel
