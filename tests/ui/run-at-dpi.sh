#!/bin/sh
# Runs a Windows test program under Wine with a screen of <dpi> dots per inch:
#   run-at-dpi.sh <dpi> program.exe [args...]
# The dpi is a setting of the whole Wine prefix (LogPixels), so the program gets a prefix of its own,
# "<the usual prefix>-dpi<dpi>", made on first use; the test sees TAVREL_EXPECT_DPI=<dpi>.
set -eu
dpi=$1
shift
root=$(cd "$(dirname "$0")/../.." && pwd)
WINEPREFIX="${WINEPREFIX:-$HOME/.cache/tavrel-wine64}-dpi$dpi"
export WINEPREFIX
mkdir -p "$(dirname "$WINEPREFIX")"
(
    flock 9
    if [ ! -f "$WINEPREFIX/.dpi-$dpi" ]; then
        "$root/tools/wine-run.sh" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f
        touch "$WINEPREFIX/.dpi-$dpi"
    fi
) 9>"$WINEPREFIX.dpi.lock" </dev/null >/dev/null 2>&1
TAVREL_EXPECT_DPI=$dpi exec "$root/tools/wine-run.sh" "$@"
