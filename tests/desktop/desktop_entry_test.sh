#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo: valid for their tools, and saying what the file
# manager and the applications menu need.
# Usage: desktop_entry_test.sh DESKTOP_FILE METAINFO_FILE
set -euo pipefail
desktop=$1
metainfo=$2
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"

key() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(key Exec)" = "rivarad %f" ] || fail "Exec=$(key Exec)"
[ "$(key Categories)" = "Office;Spreadsheet;" ] || fail "Categories=$(key Categories)"
[ -n "$(key 'Name\[ru\]')" ] && [ -n "$(key 'Comment\[ru\]')" ] && [ -n "$(key Comment)" ] ||
    fail "Russian and English names and comments"
mimetypes=$(key MimeType)
for type in application/vnd.ms-excel application/vnd.openxmlformats-officedocument.spreadsheetml.sheet \
    application/vnd.ms-excel.sheet.macroEnabled.12 application/vnd.oasis.opendocument.spreadsheet \
    text/csv; do
    [[ ";$mimetypes" == *";$type;"* ]] || fail "MimeType lacks $type"
done
grep -q '<launchable type="desktop-id">'"$(basename "$desktop")"'</launchable>' "$metainfo" ||
    fail "the metainfo does not launch $(basename "$desktop")"
echo "desktop entry and metainfo ok"
