#!/usr/bin/env bash
# One fault of the fault probe under the build's runner: the prompt, then the
# report line of the fault's condition on standard output, nothing on standard
# error, exit status 0, and both records in TALPO.OUT.
#   fault.sh PROBE MODE CODE
set -uo pipefail
probe=$1 mode=$2 code=$3
dir=$(mktemp -d -t talpo-fault-XXXXXX)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1

# shellcheck disable=SC2086 # the runner may be a command with arguments
${TALPO_RUNNER:-} "$probe" "$mode" </dev/null 2>stderr | cat >stdout
status=${PIPESTATUS[0]}

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}
[[ $status == 0 ]] || fail "exit status $status"
[[ ! -s stderr ]] || fail "standard error: $(head -c 400 stderr)"
first=$(head -n 1 stdout)
[[ $first == $'first prompt\r' ]] || fail "first line '$first'"
last=$(tail -n +2 stdout)
[[ $last == "*ERR* $code "*$'\r' && $(wc -l <stdout) == 2 ]] || fail "report '$last', not one line of $code"
[[ "$(cat TALPO.OUT 2>/dev/null)" == $'record one\r\nrecord two\r' ]] || fail "TALPO.OUT: $(head -c 200 TALPO.OUT 2>/dev/null)"
((failed == 0)) && echo "$mode: $last"
exit $failed
