#!/bin/sh
# Runs a Windows program under Wine in a headless, project-owned prefix, creating and configuring the
# prefix on first use. ctest uses it as the emulator of the cross builds; scripts call it directly.
#
#   tools/wine-run.sh program.exe [args...]   run a program (32-bit or 64-bit, chosen from its PE header)
#   tools/wine-run.sh --can-run-32bit         exit 0 when this machine can run 32-bit Windows programs
#
# The prefix is 64-bit: it runs 64-bit programs, and 32-bit ones too where the kernel can execute
# 32-bit Linux code (the 32-bit Wine loader needs that; some virtual machines switch it off).
# Set WINEPREFIX to use another prefix; set TAVREL_WINE_DISPLAY=1 to keep $DISPLAY (looking at the GUI).
: "${WINEPREFIX:=$HOME/.cache/tavrel-wine64}"
WINEARCH=win64
WINEDEBUG=${WINEDEBUG:--all}
WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
WINELOADER=/usr/lib/wine/wine64
export WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES WINELOADER
if [ "${TAVREL_WINE_DISPLAY:-0}" != 1 ]; then
    unset DISPLAY WAYLAND_DISPLAY   # tests never need a display: the prefix uses Wine's null driver
fi

wine32=/usr/lib/wine/wine
wine64=/usr/lib/wine/wine64

can_run_32bit() {
    [ -x "$wine32" ] && "$wine32" --version >/dev/null 2>&1
}

if [ "${1:-}" = --can-run-32bit ]; then
    can_run_32bit
    exit $?
fi

setup() {
    "$wine64" wineboot -i
    # Wait for all of Wine's processes: on a very slow machine (an emulated CPU) wineboot returns after
    # 5 minutes while the prefix is still being made.
    wineserver -w
    cat >"$WINEPREFIX/setup.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Drivers]
"Graphics"="null"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"
REG
    "$wine64" regedit /S "$WINEPREFIX/setup.reg"
    # Debian's Wine does not find the fonts of fonts-wine (Tahoma, MS Sans Serif, Marlett) by itself.
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null
    wineserver -k
    wineserver -w
    touch "$WINEPREFIX/.setup-done"
}

mkdir -p "$(dirname "$WINEPREFIX")"
if [ ! -f "$WINEPREFIX/.setup-done" ]; then
    # flock: ctest -j N may start several tests at once. The redirections keep Wine's background
    # processes from inheriting ctest's output pipe (ctest would wait for them to exit).
    (
        flock 9
        [ -f "$WINEPREFIX/.setup-done" ] || setup
    ) 9>"$WINEPREFIX.lock" </dev/null >/dev/null 2>&1
fi

# Keep one wineserver and Wine's service processes warm between test programs; they exit 30 s after
# the last one. Exit code 0 means a new server was started, so start the services with it.
if wineserver -p30 </dev/null >/dev/null 2>&1; then
    (
        flock 9
        "$wine64" wineboot
    ) 9>"$WINEPREFIX.lock" </dev/null >/dev/null 2>&1
fi

# A PE32 program (machine 0x014c) needs the 32-bit loader, a PE32+ one (0x8664) the 64-bit loader.
loader=$wine64
case "$1" in
*.exe | *.EXE)
    if [ -f "$1" ]; then
        pe=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
        machine=$(od -An -tx2 -j$((pe + 4)) -N2 "$1" | tr -d ' ')
        if [ "$machine" = 014c ]; then
            if ! can_run_32bit; then
                echo "wine-run: $1 is a 32-bit program, and this machine cannot run 32-bit code" >&2
                exit 126
            fi
            loader=$wine32
        fi
    fi
    ;;
esac
exec "$loader" "$@"
