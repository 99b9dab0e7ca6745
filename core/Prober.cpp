#include "core/Prober.h"

#include <cerrno>
#include <cstring>

namespace quorvel
{

QString systemReason(int error)
{
    const QString system = QString::fromLocal8Bit(strerror(error));
    QString japanese;
    switch (error) {
    case EMFILE:
        japanese = QStringLiteral("開いているファイルが多すぎます");
        break;
    case ENFILE:
        japanese = QStringLiteral("システム全体で開いているファイルが多すぎます");
        break;
    case ENOMEM:
    case ENOBUFS:
        japanese = QStringLiteral("メモリが足りません");
        break;
    case EACCES:
    case EPERM:
        japanese = QStringLiteral("許可されていません");
        break;
    case EPROTONOSUPPORT:
    case EAFNOSUPPORT:
        japanese = QStringLiteral("このシステムはICMPソケットに対応していません");
        break;
    default:
        return system;
    }
    return japanese + QStringLiteral("（") + system + QStringLiteral("）");
}

QString probeTroubleMessage(const ProbeTrouble &trouble, const QString &programPath)
{
    switch (trouble.kind) {
    case ProbeTrouble::Kind::None:
        break;
    case ProbeTrouble::Kind::NotPermitted:
        return QStringLiteral("ICMPエコー要求を送信する権限がないため、監視ポイントの状態を確認でき"
                              "ません（%1）。\n"
                              "一般ユーザーに許可するには、次のどちらかを実行してください：\n"
                              "  sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"\n"
                              "  sudo setcap cap_net_raw+ep %2")
            .arg(QString::fromLocal8Bit(strerror(trouble.error)), programPath);
    case ProbeTrouble::Kind::SocketFailed:
        return QStringLiteral(
                   "ICMPソケットを開けないため、監視ポイントの状態を確認できません：%1。\n"
                   "監視は続けます。")
            .arg(systemReason(trouble.error));
    }
    return QString();
}

} // namespace quorvel
