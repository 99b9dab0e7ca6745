/*
 * Turns an errno value into a phrase, with one wording for codes that mean the same to the user.
 * Callers must take errno right after the failed call, before another call overwrites it.
 */
#include "core/SystemError.h"

#include <cerrno>
#include <cstring>

namespace quorvel
{

QString systemErrorText(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("ディスクの空き容量が足りません");
    case EACCES:
    case EPERM:
        return QStringLiteral("アクセスが許可されていません");
    case EROFS:
        return QStringLiteral("読み取り専用のファイルシステムです");
    case ENOENT:
        return QStringLiteral("フォルダーまたはファイルがありません");
    case ENOTDIR:
        return QStringLiteral("途中にフォルダーではないものがあります");
    case EISDIR:
        return QStringLiteral("ファイルではなくフォルダーです");
    case EIO:
        return QStringLiteral("入出力エラーが発生しました");
    case EMFILE:
        return QStringLiteral("開いているファイルが多すぎます");
    case ENFILE:
        return QStringLiteral("システム全体で開いているファイルが多すぎます");
    case ENOMEM:
    case ENOBUFS:
        return QStringLiteral("メモリが足りません");
    case EPROTONOSUPPORT:
    case EAFNOSUPPORT:
        return QStringLiteral("このシステムはICMPソケットに対応していません");
    default:
        // strerror returns text in the locale's encoding, in a buffer that later calls may reuse,
        // so it is converted at once.
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

} // namespace quorvel
