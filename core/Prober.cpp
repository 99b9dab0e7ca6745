#include "core/Prober.h"

#include "core/SystemError.h"

namespace quorvel
{

QString probeTroubleMessage(const ProbeTrouble &trouble, const QString &helperPath)
{
    switch (trouble.kind) {
    case ProbeTrouble::Kind::None:
        break;
    case ProbeTrouble::Kind::NotPermitted:
        return QStringLiteral(
                   "ICMPエコー要求を送信する権限がないため、監視ポイントの状態を確認できません"
                   "（%1）。\n"
                   "お勧めは、一般ユーザーにpingソケットを許可することです：\n"
                   "  sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"\n"
                   "再起動後も有効にするには、/etc/sysctl.d/ の設定ファイルに\n"
                   "  net.ipv4.ping_group_range = 0 2147483647\n"
                   "と書いてください。\n"
                   "それができない場合は、ICMPを送る補助プログラムにrawソケットの権限を与えます：\n"
                   "  sudo setcap cap_net_raw+ep %2\n"
                   "この権限は、このファイルを実行できるすべてのユーザーに与えられます。"
                   "そのため補助プログラムは、起動の直後にrawソケットを1つだけ開いてすべての権限を"
                   "手放し、このプログラム自身のエコー要求のほかは何も送りません。"
                   "このプログラム本体には権限を与えないでください。")
            .arg(systemErrorText(trouble.error),
                 trouble.helperPath.isEmpty() ? helperPath : trouble.helperPath);
    case ProbeTrouble::Kind::SocketFailed:
        return QStringLiteral(
                   "ICMPソケットを開けないため、監視ポイントの状態を確認できません：%1。\n"
                   "監視は続けます。")
            .arg(systemErrorText(trouble.error));
    }
    return QString();
}

} // namespace quorvel
