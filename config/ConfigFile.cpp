#include "config/ConfigFile.h"

#include "config/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quorvel
{

namespace
{
QString shown(const QString &fileName)
{
    return QDir::current().absoluteFilePath(fileName);
}
} // namespace

bool configFileExists(const QString &fileName)
{
    return QFileInfo::exists(fileName);
}

FileResult readConfigFile(const QString &fileName, QString &text)
{
    const QFileInfo info(fileName);
    if (info.isDir())
        return FileResult::failure(
            QStringLiteral("設定ファイル「%1」を読み込めません（ファイルではなくフォルダです）。")
                .arg(shown(fileName)));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return FileResult::failure(QStringLiteral("設定ファイル「%1」を読み込めません（%2）。")
                                       .arg(shown(fileName), file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return FileResult::failure(QStringLiteral("設定ファイル「%1」を読み込めません（%2）。")
                                       .arg(shown(fileName), file.errorString()));
    text = decodeConfigText(bytes);
    return FileResult::success();
}

FileResult writeConfigFile(const QString &fileName, const QString &text)
{
    QSaveFile file(fileName);
    const QByteArray bytes = encodeConfigText(text);
    // flush() before commit(): a write that fails only when the buffer is flushed (a full
    // disk) must not let commit() replace the file with an empty one.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return FileResult::failure(QStringLiteral("設定ファイル「%1」に書き込めません（%"
                                                  "2）。前回保存した内容はそのまま残っています。")
                                       .arg(shown(fileName), reason));
    }
    return FileResult::success();
}

QString malformedFileMessage(const QString &fileName, int line, const QString &reason)
{
    return QStringLiteral("設定ファイル「%1」の%2行目が正しくありません：%3。")
        .arg(shown(fileName))
        .arg(line)
        .arg(reason);
}

} // namespace quorvel
