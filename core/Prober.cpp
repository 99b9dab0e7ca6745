/*
 * Builds the Japanese text that tells the user why ICMP could not be sent and what to do about it.
 * The advice depends on the kind of trouble and on whether this process runs under no_new_privs,
 * which is asked of the kernel each time a refusal is explained. The service variant words only
 * the NotPermitted case itself and leaves the rest to probeTroubleMessage(). Both share the ping
 * socket instructions.
 */
#include "core/Prober.h"

#include "core/SystemError.h"

#include <sys/prctl.h>

namespace quorvel
{

namespace
{

// Under no_new_privs (a sandbox, NoNewPrivileges= of a unit) an exec grants no file
// capability: the helper's cap_net_raw cannot work for this process, whatever setcap says.
bool underNoNewPrivileges()
{
    // A failing prctl() returns -1 and so counts as not set, which keeps the setcap advice in the
    // message.
    return prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1;
}

QString pingSocketAdvice()
{
    // The sysctl command lasts only until the next restart, hence the second part about a file in
    // /etc/sysctl.d/.
    return QStringLiteral("  sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"\n"
                          "再起動後も有効にするには、/etc/sysctl.d/ の設定ファイルに\n"
                          "  net.ipv4.ping_group_range = 0 2147483647\n"
                          "と書いてください。\n");
}

const QString kNotCounted = QStringLiteral(
    "確認できない間、監視ポイントは「未確認」と表示され、停止とは数えず、ログにも記録しません。\n");

} // namespace

QString probeTroubleMessage(const ProbeTrouble &trouble, const QString &helperPath)
{
    // The path recorded with the trouble wins over the caller's, which is only a fallback.
    const QString helper = trouble.helperPath.isEmpty() ? helperPath : trouble.helperPath;
    switch (trouble.kind) {
    case ProbeTrouble::Kind::None:
        break;
    case ProbeTrouble::Kind::NotPermitted:
        // This branch leaves out the setcap command, because a file capability would have no
        // effect here.
        if (underNoNewPrivileges())
            return QStringLiteral("ICMPエコー要求を送信する権限がないため、監視ポイントの状態を確認"
                                  "できません（%1）。\n")
                       .arg(systemErrorText(trouble.error)) +
                   kNotCounted +
                   QStringLiteral("このプログラムは NoNewPrivileges（no_new_privs）の下で動いている"
                                  "ため、補助プログラムのファイル権限は働きません。"
                                  "一般ユーザーにpingソケットを許可してください：\n") +
                   pingSocketAdvice();
        // Each arg() binds to its own literal before the parts are joined, so the first %1 takes
        // the error text and the later %1 the helper's path. Calling arg() on the joined string
        // would fill both with the same value.
        return QStringLiteral("ICMPエコー要求を送信する権限がないため、監視ポイントの状態を確認"
                              "できません（%1）。\n")
                   .arg(systemErrorText(trouble.error)) +
               kNotCounted +
               QStringLiteral("お勧めは、一般ユーザーにpingソケットを許可することです：\n") +
               pingSocketAdvice() +
               QStringLiteral(
                   "それができない場合は、ICMPを送る補助プログラムにrawソケットの権限を与えます：\n"
                   "  sudo setcap cap_net_raw+ep %1\n"
                   "この権限は、このファイルを実行できるすべてのユーザーに与えられます。"
                   "そのため補助プログラムは、起動の直後にrawソケットを1つだけ開いてすべての権限を"
                   "手放し、このプログラム自身のエコー要求のほかは何も送りません。"
                   "このプログラム本体には権限を与えないでください。")
                   .arg(helper);
    case ProbeTrouble::Kind::SocketFailed:
        return QStringLiteral(
                   "ICMPソケットを開けないため、監視ポイントの状態を確認できません：%1。\n"
                   "監視は続けます。")
            .arg(systemErrorText(trouble.error));
    }
    // Reached for Kind::None: no trouble gives an empty text.
    return QString();
}

QString serviceProbeTroubleMessage(const ProbeTrouble &trouble, const QString &helperPath)
{
    // None and SocketFailed need no advice specific to a unit, so they share the common wording,
    // including the empty text for None.
    if (trouble.kind != ProbeTrouble::Kind::NotPermitted)
        return probeTroubleMessage(trouble, helperPath);
    const QString helper = trouble.helperPath.isEmpty() ? helperPath : trouble.helperPath;
    // The two-argument arg() fills %1 and %2 in one step, so a percent sequence inside the error
    // text is not taken for a placeholder.
    return QStringLiteral("ICMPエコー要求を送信する権限がないため、監視ポイントの状態を確認できません"
                          "（%1）。確認できない間、監視ポイントは停止とは数えず、ログにも記録しません。"
                          "システムのユニットでは、ドロップイン（systemctl edit quorvel-service）に\n"
                          "  [Service]\n"
                          "  AmbientCapabilities=CAP_NET_RAW\n"
                          "  CapabilityBoundingSet=CAP_NET_RAW\n"
                          "と書いて再起動してください。サービスは起動の直後にこの権限を補助プログラム"
                          " %2 に渡し、自分の分はすべて手放します。"
                          "またはpingソケットを許可してください：\n")
               .arg(systemErrorText(trouble.error), helper) +
           pingSocketAdvice() +
           (underNoNewPrivileges()
                ? QString()
                : QStringLiteral("systemd の外で動かすときは、補助プログラムに権限を与えます：\n"
                                 "  sudo setcap cap_net_raw+ep %1\n")
                      .arg(helper));
}

} // namespace quorvel
