#!/usr/bin/env bash
# Every alerting rule names in its runbook annotation a section of quorvel-service(1) that
# exists, in the English and the Japanese manual page, under ALERTS.
# Usage: runbooks_test.sh RULES MANPAGE...
set -uo pipefail
rules=$1
shift
source "$(dirname "$0")/../netlab/lab.sh"

alerts=$(grep -E '^ *- alert: ' "$rules" | sed -E 's/.*alert: *//')
[ -n "$alerts" ] || fail "no alert in $rules"
for alert in $alerts; do
    # The annotation of this rule: up to the next rule.
    runbook=$(awk -v a="$alert" '$0 ~ "- alert: "a"$" {on=1; next} /- alert: / {on=0}
                                  on && /runbook:/ {sub(/.*runbook: */, ""); gsub(/"/, ""); print}' "$rules")
    [ "$runbook" = "quorvel-service(1), ALERTS, $alert" ] ||
        { fail "$alert: runbook '$runbook'"; continue; }
    for page in "$@"; do
        # The subsection must sit in the section whose heading names ALERTS.
        awk -v a="$alert" '/^\.SH/ {in_alerts = ($0 ~ /ALERTS/)} in_alerts && $0 == ".SS "a {found=1}
                           END {exit !found}' "$page" || fail "$alert: no section in $page"
    done
done
[ "$fails" -eq 0 ] && echo "ok   $(wc -w <<<"$alerts") runbooks found in $# pages"
[ "$fails" -eq 0 ]
