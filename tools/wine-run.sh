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

# Creates and configures the prefix; marks it done only when every step worked.
setup() {
    # wineboot's own status does not tell: on a very slow machine (an emulated CPU) it gives up waiting
    # after 5 minutes while the prefix is still being made. Wait for all of Wine's processes, then
    # look at what was made.
    "$wine64" wineboot -i || true
    wineserver -w
    [ -f "$WINEPREFIX/system.reg" ] && [ -d "$WINEPREFIX/drive_c/windows/Fonts" ] || {
        echo "wine-run: wineboot did not make the prefix"
        return 1
    }
    cat >"$WINEPREFIX/setup.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Drivers]
"Graphics"="null"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"
REG
    "$wine64" regedit /S "$WINEPREFIX/setup.reg" || return 1
    # Debian's Wine does not find the fonts of fonts-wine (Tahoma, MS Sans Serif, Marlett) by itself.
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" || return 1
    wineserver -k
    wineserver -w
    touch "$WINEPREFIX/.setup-done"
}

mkdir -p "$(dirname "$WINEPREFIX")"
if [ ! -f "$WINEPREFIX/.setup-done" ]; then
    # flock: ctest -j N may start several tests at once. The output goes to a file of this process's
    # own, not to our output: Wine's background processes would inherit ctest's output pipe, and ctest
    # would wait for them to exit. On failure the file is shown and the prefix stays unmarked, so the
    # next run tries again.
    setup_log=$WINEPREFIX.setup.$$.log
    if (
        flock 9
        [ -f "$WINEPREFIX/.setup-done" ] || setup
    ) 9>"$WINEPREFIX.lock" </dev/null >"$setup_log" 2>&1; then
        rm -f "$setup_log"
    else
        echo "wine-run: setting up the Wine prefix $WINEPREFIX failed; its output ($setup_log):" >&2
        cat "$setup_log" >&2
        exit 1
    fi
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
