#include "config/PointTableFile.h"

#include "config/ItemReader.h"
#include "core/PublicModule.h"

namespace quorvel
{

QString formatPointTable(const PublicModule &state)
{
    QString text;
    for (int i = 0; i < kPointCount; ++i) {
        text += QStringLiteral("\"%1\",\"%2\",%3,%4\r\n")
                    .arg(state.strPoint[i][0], state.strPoint[i][1])
                    .arg(state.intPoint[i][0])
                    .arg(state.intPoint[i][1]);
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
                    return FileResult::failure(
                        malformedFileMessage(fileName, reader.line(), reader.error()));
                if (k == 0)
                    return FileResult::failure(malformedFileMessage(
                        fileName, recordLine,
                        QStringLiteral("監視ポイントが6件必要ですが%1件しかありません").arg(n)));
                return FileResult::failure(malformedFileMessage(
                    fileName, items[0].line,
                    QStringLiteral("項目が4つ必要ですが%1つしかありません").arg(k)));
            }
            items[k] = *item;
        }
        QString reason;
        const auto flag = ItemReader::toWhole(items[2], -32768, 32767, &reason);
        if (!flag)
            return FileResult::failure(malformedFileMessage(fileName, items[2].line, reason));
        const auto role = ItemReader::toWhole(items[3], -32768, 32767, &reason);
        if (!role)
            return FileResult::failure(malformedFileMessage(fileName, items[3].line, reason));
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
