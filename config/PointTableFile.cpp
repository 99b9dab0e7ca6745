#include "config/PointTableFile.h"

#include "config/ItemReader.h"
#include "config/TextCodec.h"
#include "core/PublicModule.h"

#include <QFileInfo>

#include <mutex>

namespace quorvel
{

QString formatPointTable(const PublicModule &state)
{
    QString text;
    // Joined piece by piece: a name holding "%1" must not be taken for a place holder.
    for (int i = 0; i < kPointCount; ++i) {
        text += u'"' + state.strPoint[i][0] + QStringLiteral("\",\"") + state.strPoint[i][1] +
                QStringLiteral("\",") + QString::number(state.intPoint[i][0]) + u',' +
                QString::number(state.intPoint[i][1]) + QStringLiteral("\r\n");
    }
    return text;
}

namespace
{

// The one record of point table writes in the process; the file is named relative to the
// working folder, so the folder is part of what is remembered.
struct Writes {
    // Held only for a moment, so that the window thread never waits for a disk.
    std::mutex mutex;
    // Held over a write: the next write waits for this one.
    std::mutex file;
    quint64 issued = 0, written = 0;
    QString path;
    QByteArray known; // the bytes last written or read there
};
Writes &writes()
{
    static Writes w;
    return w;
}

QString tablePath()
{
    return QFileInfo(kPointTableFileName).absoluteFilePath();
}

void remember(const QByteArray &bytes)
{
    Writes &w = writes();
    w.path = tablePath();
    w.known = bytes;
}

} // namespace

PointTableWrite preparePointTableWrite(const PublicModule &state)
{
    Writes &w = writes();
    std::lock_guard<std::mutex> lock(w.mutex);
    return {encodeConfigText(formatPointTable(state)), ++w.issued};
}

FileResult writePointTable(const PointTableWrite &write)
{
    Writes &w = writes();
    std::lock_guard<std::mutex> file(w.file);
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (write.ticket < w.written)
            return FileResult::success(); // newer rows were written meanwhile
    }
    const FileResult r = writeConfigBytes(kPointTableFileName, write.bytes);
    std::lock_guard<std::mutex> lock(w.mutex);
    w.written = write.ticket;
    if (r)
        remember(write.bytes);
    else
        w.known.clear(); // what the file holds now is not known
    return r;
}

bool pointTableUnchanged(const PointTableWrite &write)
{
    Writes &w = writes();
    std::lock_guard<std::mutex> lock(w.mutex);
    return !w.known.isEmpty() && w.path == tablePath() && w.known == write.bytes;
}

FileResult SavePointTable(const PublicModule &state)
{
    return writePointTable(preparePointTableWrite(state));
}

bool PointTableExists()
{
    return configFileExists(kPointTableFileName);
}

FileResult parsePointTable(const QString &text, const QString &fileName, PublicModule &state,
                           bool toEndOfFile)
{
    ItemReader reader(text);
    PublicModule loaded = state;
    const int records = toEndOfFile ? kPointRows : kPointCount;
    for (int n = 0; n < records; ++n) {
        if (toEndOfFile && reader.atEnd())
            break;
        ItemReader::Item items[4];
        const int recordLine = reader.line();
        for (int k = 0; k < 4; ++k) {
            const auto item = reader.next();
            if (!item) {
                if (!reader.error().isEmpty())
                    return FileResult::badContent(
                        malformedFileMessage(fileName, reader.errorLine(), reader.error()));
                if (k == 0)
                    return FileResult::badContent(malformedFileMessage(
                        fileName, recordLine,
                        QStringLiteral("監視ポイントが6件必要ですが%1件しかありません").arg(n)));
                return FileResult::badContent(malformedFileMessage(
                    fileName, items[0].line,
                    QStringLiteral("項目が4つ必要ですが%1つしかありません").arg(k)));
            }
            items[k] = *item;
        }
        QString reason;
        const auto flag = ItemReader::toWhole(items[2], -32768, 32767, &reason);
        if (!flag)
            return FileResult::badContent(malformedFileMessage(fileName, items[2].line, reason));
        const auto role = ItemReader::toWhole(items[3], -32768, 32767, &reason);
        if (!role)
            return FileResult::badContent(malformedFileMessage(fileName, items[3].line, reason));
        loaded.strPoint[n][0] = items[0].value;
        loaded.strPoint[n][1] = items[1].value;
        loaded.intPoint[n][0] = int16_t(*flag);
        loaded.intPoint[n][1] = int16_t(*role);
    }
    for (int n = 0; n < kPointRows; ++n) {
        state.strPoint[n][0] = loaded.strPoint[n][0];
        state.strPoint[n][1] = loaded.strPoint[n][1];
        state.intPoint[n][0] = loaded.intPoint[n][0];
        state.intPoint[n][1] = loaded.intPoint[n][1];
    }
    return FileResult::success();
}

FileResult LoadPointTable(PublicModule &state, bool toEndOfFile)
{
    QString text;
    if (FileResult r = readConfigFile(kPointTableFileName, text); !r)
        return r;
    const FileResult r = parsePointTable(text, kPointTableFileName, state, toEndOfFile);
    if (r) {
        Writes &w = writes();
        std::lock_guard<std::mutex> lock(w.mutex);
        remember(encodeConfigText(text));
    }
    return r;
}

} // namespace quorvel
