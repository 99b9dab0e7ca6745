#include "config/PointTableFile.h"

#include "config/ItemReader.h"
#include "core/PublicModule.h"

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

FileResult SavePointTable(const PublicModule &state)
{
    return writeConfigFile(kPointTableFileName, formatPointTable(state));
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
    return parsePointTable(text, kPointTableFileName, state, toEndOfFile);
}

} // namespace quorvel
