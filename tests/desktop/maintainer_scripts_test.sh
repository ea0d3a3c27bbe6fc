#!/usr/bin/env bash
# The package's maintainer scripts with a stand-in unopkg: they call it for all users with a
# throwaway profile, and a failing or missing unopkg never fails the installation or removal.
# Usage: maintainer_scripts_test.sh PACKAGING_DIR
set -euo pipefail
scripts=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A PATH with only the tools the scripts may use, plus a unopkg that logs and answers $answer.
tools="$work/tools"
mkdir -p "$tools"
for tool in sh mktemp timeout sed rm cat; do
    ln -s "$(command -v "$tool")" "$tools/$tool"
done
cat >"$work/unopkg" <<STUB
#!/bin/sh
echo "\$*" >>"$work/calls"
[ -d "\$HOME" ] && [ "\$HOME" != "$HOME" ] || echo "HOME not a throwaway directory" >>"$work/calls"
echo "unopkg says no" >&2
exit \$(cat "$work/answer")
STUB
chmod +x "$work/unopkg"

run() { # answer script argument...: runs a maintainer script, keeps its status and messages
    local answer=$1 script=$2
    shift 2
    echo "$answer" >"$work/answer"
    rm -f "$work/calls"
    status=0
    PATH="$tools" "$scripts/$script" "$@" >"$work/out" 2>"$work/err" || status=$?
}

ln -s "$work/unopkg" "$tools/unopkg"
run 0 postinst configure
[ "$status" -eq 0 ] || fail "postinst failed with $status"
grep -Eqx 'add --suppress-license --force /usr/share/rivarad/rivarad.oxt --shared -env:UserInstallation=file:///.+' \
    "$work/calls" || fail "postinst called: $(cat "$work/calls")"
[ ! -s "$work/err" ] || fail "postinst complained although unopkg succeeded: $(cat "$work/err")"
! grep -q "HOME not" "$work/calls" || fail "unopkg ran with the caller's HOME"

run 1 postinst configure
[ "$status" -eq 0 ] || fail "a failing unopkg failed postinst ($status)"
grep -q 'could not be installed' "$work/err" || fail "postinst did not report the failure"
grep -q 'unopkg says no' "$work/err" || fail "postinst hid unopkg's message"

run 0 postinst abort-upgrade
[ ! -e "$work/calls" ] || fail "postinst abort-upgrade called unopkg"

for action in remove upgrade; do
    run 0 prerm "$action"
    [ "$status" -eq 0 ] || fail "prerm $action failed with $status"
    grep -Eqx 'remove ru.rudev.rivarad.calc --shared -env:UserInstallation=file:///.+' "$work/calls" ||
        fail "prerm $action called: $(cat "$work/calls" 2>/dev/null)"
done
run 1 prerm remove
[ "$status" -eq 0 ] || fail "a failing unopkg failed prerm ($status)"
grep -q 'could not be removed' "$work/err" || fail "prerm did not report the failure"

rm "$tools/unopkg"
run 0 postinst configure
[ "$status" -eq 0 ] || fail "postinst without unopkg failed ($status)"
grep -q 'unopkg not found' "$work/err" || fail "postinst without unopkg said: $(cat "$work/err")"
run 0 prerm remove
[ "$status" -eq 0 ] || fail "prerm without unopkg failed ($status)"
echo "maintainer scripts ok"
