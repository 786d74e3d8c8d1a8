#!/usr/bin/env bash
# Checks what `cmake --install` puts on a machine, one concern per call, with the desktop's own
# validators. Usage:
#   check_install.sh install BUILD_DIR ROOT    install the build into ROOT/usr (fresh each time)
#   check_install.sh CHECK ROOT [ARG...]       one check of the installed tree; the programs
#                                              and man checks take the programs' names
#   check_install.sh translations ROOT QM...   the window's catalogues are installed
#   check_install.sh package BUILD_DIR         build the Debian package and check it with lintian
# Every check prints what is wrong and exits non-zero; a validator's warning counts as wrong.
# CMAKE names the cmake that installs (the build's own, under CTest).
set -euo pipefail

APP_ID=org.ambertide.Ambertide
ICON_SIZES=(16 22 24 32 48 64 128 256)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs a validator and fails on a non-zero exit or on anything it says.
quiet() {
    local said
    if ! said=$("$@" 2>&1) || [ -n "$said" ]; then
        fail "$* said:"$'\n'"$said"
    fi
}

check=$1
if [ "$check" = install ]; then
    build=$2 root=$(realpath -m "$3")
    rm -rf "$root"
    "${CMAKE:-cmake}" --install "$build" --prefix "$root/usr" >/dev/null
    exit 0
fi
root=$(realpath -m "$2")
prefix=$root/usr
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if [ "$check" = package ]; then
    command -v lintian >/dev/null || fail "no lintian (scripts/bootstrap installs it)"
    "${CPACK:-cpack}" -G DEB --config "$root/CPackConfig.cmake" -B "$scratch" >"$scratch/log" 2>&1 ||
        fail "cpack failed:"$'\n'"$(cat "$scratch/log")"
    deb=$(ls "$scratch"/ambertide_*.deb)
    # Every error and warning fails, overridden tags aside; lintian's own notes do not.
    lintian --fail-on error,warning "$deb" >"$scratch/said" 2>&1 ||
        fail "lintian said:"$'\n'"$(cat "$scratch/said")"
    if grep -E '^[EW]: ' "$scratch/said"; then
        fail "lintian warned"
    fi
    dpkg-deb -c "$deb" >"$scratch/contents"
    grep -q ' ./usr/share/doc/ambertide/lan-api.yaml$' "$scratch/contents" ||
        fail "the LAN API document is not in the package"
    dpkg-deb -f "$deb" Recommends | grep -q 'qt6-wayland' || fail "qt6-wayland is not recommended"
    grep -q ' ./usr/share/ambertide/translations/ambertide_de.qm$' "$scratch/contents" ||
        fail "the German catalogue is not in the package"
    exit 0
fi

case "$check" in
programs)
    for program in "${@:3}"; do
        [ -x "$prefix/bin/$program" ] || fail "$program is not installed in $prefix/bin"
        "$prefix/bin/$program" --help >"$scratch/help" 2>&1 || fail "$program --help failed"
        grep -q "$program" "$scratch/help" || fail "$program --help does not name it"
    done
    ;;
desktop)
    entry=$prefix/share/applications/$APP_ID.desktop
    [ -f "$entry" ] || fail "no desktop entry $entry"
    # Desktop entry 1.5 brought SingleMainWindow; a validator older than that is given the
    # entry as 1.4 without that key, so everything else is still checked strictly.
    printf '[Desktop Entry]\nVersion=1.5\nType=Application\nName=P\nExec=p\nSingleMainWindow=true\n' \
        >"$scratch/probe.desktop"
    if desktop-file-validate "$scratch/probe.desktop" >/dev/null 2>&1; then
        quiet desktop-file-validate "$entry"
    else
        sed -e 's/^Version=1\.5$/Version=1.4/' -e '/^SingleMainWindow=/d' "$entry" \
            >"$scratch/$APP_ID.desktop"
        quiet desktop-file-validate "$scratch/$APP_ID.desktop"
    fi
    grep -qx 'SingleMainWindow=true' "$entry" || fail "the entry lacks SingleMainWindow=true"
    grep -qx "Icon=$APP_ID" "$entry" || fail "the entry's icon is not $APP_ID"
    exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [ -x "$prefix/bin/$exec" ] || fail "the entry runs $exec, which is not installed"
    ;;
metainfo)
    metainfo=$prefix/share/metainfo/$APP_ID.metainfo.xml
    [ -f "$metainfo" ] || fail "no AppStream metadata $metainfo"
    # Strict: a warning fails too. The tree as a whole: the metadata and its desktop entry agree.
    appstreamcli validate --no-net --strict "$metainfo" >"$scratch/said" 2>&1 ||
        fail "appstreamcli validate said:"$'\n'"$(cat "$scratch/said")"
    appstreamcli validate-tree --no-net --strict "$root" >"$scratch/said" 2>&1 ||
        fail "appstreamcli validate-tree said:"$'\n'"$(cat "$scratch/said")"
    grep -q "<release version=\"$3\"" "$metainfo" || fail "no release entry for version $3"
    ;;
icons)
    icons=$prefix/share/icons/hicolor
    [ -s "$icons/scalable/apps/$APP_ID.svg" ] || fail "no scalable icon"
    for size in "${ICON_SIZES[@]}"; do
        png=$icons/${size}x${size}/apps/$APP_ID.png
        [ -s "$png" ] || fail "no ${size} px icon"
        # Width and height are the two big-endian words after the PNG signature and IHDR tag.
        read -r w3 w2 w1 w0 h3 h2 h1 h0 < <(od -An -tu1 -j16 -N8 "$png")
        width=$(((w3 << 24) | (w2 << 16) | (w1 << 8) | w0))
        height=$(((h3 << 24) | (h2 << 16) | (h1 << 8) | h0))
        [ "$width" = "$size" ] && [ "$height" = "$size" ] ||
            fail "the ${size} px icon is ${width}x${height}"
    done
    ;;
man)
    for program in "${@:3}"; do
        page=$prefix/share/man/man1/$program.1.gz
        [ -s "$page" ] || fail "no man page for $program"
        zcat "$page" >"$scratch/page"
        quiet groff -man -ww -z "$scratch/page"
        groff -man -Tascii -P-cbou "$scratch/page" 2>/dev/null >"$scratch/text"
        # Every option the program itself lists is described in its page.
        "$prefix/bin/$program" --help 2>&1 | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u |
            while read -r option; do
                grep -qF -- "$option" "$scratch/text" ||
                    fail "the man page of $program does not describe $option"
            done
    done
    ;;
unit)
    unit=$prefix/lib/systemd/user/ambertide.service
    [ -f "$unit" ] || fail "no systemd user unit $unit"
    grep -qx "ExecStart=$prefix/bin/ambertide --headless" "$unit" ||
        fail "the unit does not start the installed program headless:"$'\n'"$(cat "$unit")"
    grep -qx 'Restart=on-failure' "$unit" || fail "the unit is not restarted on failure"
    grep -qx 'Type=notify' "$unit" || fail "the unit does not wait for the show to be ready"
    grep -qx 'UMask=0077' "$unit" || fail "the unit's files are not the user's alone"
    install -d -m 0700 "$scratch/runtime"
    XDG_RUNTIME_DIR=$scratch/runtime quiet systemd-analyze --user --man=no verify "$unit"
    # Sandboxed: systemd rates the unit's exposure at most 4.0 of 10 ("OK").
    XDG_RUNTIME_DIR=$scratch/runtime systemd-analyze security --user --offline=true \
        --threshold=40 "$unit" >"$scratch/said" 2>&1 ||
        fail "systemd-analyze security said:"$'\n'"$(tail -n 3 "$scratch/said")"
    ;;
font)
    fonts=$prefix/share/ambertide/fonts
    for file in Anton_400Regular.ttf OFL.txt; do
        cmp -s "$3/$file" "$fonts/$file" || fail "$file is not installed in $fonts"
    done
    for file in LICENSE copyright; do
        [ -s "$prefix/share/doc/ambertide/$file" ] || fail "no $file in the documentation"
    done
    ;;
translations)
    for catalogue in "${@:3}"; do
        [ -s "$prefix/share/ambertide/translations/$catalogue" ] ||
            fail "$catalogue is not installed in $prefix/share/ambertide/translations"
    done
    ;;
*)
    fail "unknown check $check"
    ;;
esac
