#!/usr/bin/env bash
# The Debian package: built by CPack from this build tree, checked by lintian, unpacked into a
# temporary root whose installed programs must answer --help and print the same bytes as the
# programs of the build tree.
# Usage: package_test.sh BUILD_DIR DATA_DIR
set -euo pipefail
build=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The package, named as Debian names it.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb="$work/out/rivarad_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$work/out")"

# Dependencies: a Calc of either build and its Python bridge, and what the programs link.
depends=$(dpkg-deb -f "$deb" Depends)
for wanted in "libreoffice-calc | libreoffice-calc-nogui" python3-uno libqt6widgets6 libcups2 \
    libuno-cppu3; do
    [[ "$depends" == *"$wanted"* ]] || fail "Depends lacks $wanted: $depends"
done
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t)
for script in postinst prerm; do
    grep -qx "./$script" <<<"$control" || fail "no $script among: $control"
done

# lintian: no errors (warnings are shown).
lintian --fail-on error "$deb" || fail "lintian reports errors"

root="$work/root"
dpkg -x "$deb" "$root"
for file in usr/bin/rivarad usr/bin/rivarad-print usr/share/applications/rivarad.desktop \
    usr/share/metainfo/ru.rudev.rivarad.metainfo.xml usr/share/icons/hicolor/scalable/apps/rivarad.svg \
    usr/share/icons/hicolor/48x48/apps/rivarad.png usr/share/man/man1/rivarad.1.gz \
    usr/share/man/man1/rivarad-print.1.gz usr/share/man/ru/man1/rivarad.1.gz \
    usr/share/man/ru/man1/rivarad-print.1.gz usr/share/rivarad/translations/rivarad_ru.qm \
    usr/share/rivarad/rivarad.oxt \
    usr/share/doc/rivarad/copyright usr/share/doc/rivarad/changelog.gz; do
    [ -s "$root/$file" ] || fail "the package lacks /$file"
done
desktop-file-validate "$root/usr/share/applications/rivarad.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/ru.rudev.rivarad.metainfo.xml" >/dev/null ||
    fail "metainfo"
# The packaged extension starts the rivarad on the path, not one of the build tree.
component=$(unzip -p "$root/usr/share/rivarad/rivarad.oxt" rivarad_calc.py)
grep -qx 'PROGRAM = "rivarad"' <<<"$component" ||
    fail "the packaged extension does not start the installed rivarad"

# The installed programs, with nothing of the build tree on their way.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
unset LD_LIBRARY_PATH
LANGUAGE=en "$root/usr/bin/rivarad-print" --help >"$work/help" || fail "rivarad-print --help"
grep -q '^Usage: rivarad-print' "$work/help" || fail "rivarad-print --help: $(head -1 "$work/help")"
LANGUAGE=en "$root/usr/bin/rivarad" --help >"$work/help" || fail "rivarad --help"
grep -q '^Usage: rivarad \[--sheet N\] \[--active\]' "$work/help" || fail "rivarad --help"
# The installed translations: Russian help without a Russian locale installed.
LANGUAGE=uk:ru LC_ALL=C.UTF-8 "$root/usr/bin/rivarad-print" --help >"$work/help" ||
    fail "rivarad-print --help in Russian"
grep -q '^Использование: rivarad-print' "$work/help" || fail "Russian help: $(head -1 "$work/help")"
zcat "$root/usr/share/man/ru/man1/rivarad.1.gz" | grep -q '^\.SH ОПИСАНИЕ' ||
    fail "the Russian manual page lacks its Cyrillic"

print() { # program output: a print of the fixture to standard output, office on a pipe of its own
    (cd "$work" && timeout 300 "$1" --pipe "rivarad-package-$$-$(basename "$2")" --stdout \
        "$data/package_prices.csv" >"$2") || fail "$1 --stdout failed"
}
print "$root/usr/bin/rivarad-print" "$work/installed.out"
print "$build/app/rivarad-print" "$work/build.out"
grep -q 'Nails' "$work/installed.out" && grep -q 'Screws' "$work/installed.out" ||
    fail "the installed print lacks the fixture's rows: $(od -c "$work/installed.out" | head)"
cmp "$work/installed.out" "$work/build.out" || fail "installed and built programs print differently"
echo "package $(basename "$deb") ok: $(wc -c <"$work/installed.out") bytes printed"
