#!/usr/bin/env bash
# The package's maintainer scripts with the real unopkg: postinst installs the Calc extension for
# all users, a user's fresh office profile then holds its menu entry, and prerm removes it again.
# The office's shared extension folder and /usr/share/rivarad are replaced by empty ones in a
# mount namespace of this test's own, so that the machine's office is never changed.
# Needs root and mount namespaces; exits 77 (skipped) without them.
# Usage: shared_extension_test.sh PACKAGING_DIR EXTENSION_FILE [inside]
set -euo pipefail
scripts=$1
extension=$2
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
if [ "${3:-}" != inside ]; then
    if [ "$(id -u)" -ne 0 ] || ! unshare -m --propagation private true 2>/dev/null; then
        echo "SKIP: needs root and mount namespaces to install for all users in private"
        exit 77
    fi
    # The mount point is made here, outside, and taken away again when this test made it; runs
    # of this test in other build trees wait for each other meanwhile.
    exec 9>"${TMPDIR:-/tmp}/rivarad-shared-extension-test.lock"
    flock -w 600 9 || fail "another run of this test holds the lock"
    made=
    [ -e /usr/share/rivarad ] || { mkdir /usr/share/rivarad && made=1; }
    status=0
    unshare -m --propagation private "$0" "$scripts" "$extension" inside || status=$?
    [ -z "$made" ] || rmdir /usr/share/rivarad
    exit "$status"
fi
# Where unopkg --shared writes, and where the package puts the extension.
spool=$(readlink -f /usr/lib/libreoffice/share/uno_packages/cache || true)
[ -n "$spool" ] || fail "the office has no shared extension cache"
[ -d "$spool" ] || fail "no $spool"
mount -t tmpfs tmpfs "$spool"
mount -t tmpfs tmpfs /usr/share/rivarad
cp "$extension" /usr/share/rivarad/rivarad.oxt
work=$(mktemp -d)
mount -t tmpfs tmpfs "$work"

shared_list() {
    local profile
    profile=$(mktemp -d -p "$work")
    HOME="$profile" timeout 120 unopkg list --shared "-env:UserInstallation=file://$profile" 2>&1 || true
}

"$scripts/postinst" configure 2>"$work/postinst.err" || fail "postinst failed"
[ ! -s "$work/postinst.err" ] || fail "postinst: $(cat "$work/postinst.err")"
grep -q '^Identifier: ru.rudev.rivarad.calc$' <<<"$(shared_list)" || fail "not installed for all users"

# A user's fresh profile: the office shows the menu entry.
/usr/bin/python3 "$(dirname "$0")/office_menu_title.py" "$work/user" >"$work/title" ||
    fail "reading the office's configuration"
[ "$(cat "$work/title")" = "Печать на матричный принтер..." ] ||
    fail "a user's office has no menu entry: $(cat "$work/title")"

"$scripts/prerm" remove 2>"$work/prerm.err" || fail "prerm failed"
[ ! -s "$work/prerm.err" ] || fail "prerm: $(cat "$work/prerm.err")"
! grep -q 'ru.rudev.rivarad.calc' <<<"$(shared_list)" || fail "still installed after prerm"
echo "shared extension installed and removed by the maintainer scripts"
