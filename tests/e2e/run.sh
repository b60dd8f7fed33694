#!/bin/bash
# End-to-end: builds Tavrel, starts it under Wine on an Xvfb display of its own on a folder of sample
# tables, and drives it as a person would with xdotool: click "Open Directory", confirm the folder the
# dialog opens on (the program's own, where the samples are), wait for the repair, take a screenshot,
# close the window with Alt+F4. Then it checks on disk that every sample table's counter is what the
# pass must leave. The screenshot is kept: build/e2e/tavrel-e2e.png.
set -euo pipefail
cd "$(dirname "$0")/../.."
. tools/gui-env.sh

out=build/e2e
mkdir -p "$out"
shot=$out/tavrel-e2e.png
log() { printf 'e2e: %s\n' "$*"; }
fail() {
    printf 'e2e: FAILED: %s\n' "$*" >&2
    if [ -n "${DISPLAY:-}" ]; then
        import -window root "$out/failure.png" 2>/dev/null && printf 'e2e: screen at failure: %s\n' "$out/failure.png" >&2
    fi
    exit 1
}

dir=$(gui_build_dir)
gui_build_program "$dir" >/dev/null

# Set before anything is started, so that a failure at any step stops what was started before it.
app_pid=
GUI_XVFB_PID=
display_prefix=
cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
    # Only the server of the prefix this script runs the program in.
    if [ -n "$display_prefix" ]; then WINEPREFIX=$display_prefix wineserver -k 2>/dev/null || true; fi
    if [ -n "$GUI_XVFB_PID" ]; then kill "$GUI_XVFB_PID" 2>/dev/null || true; fi
}
trap cleanup EXIT

gui_start_xvfb
gui_display_prefix
display_prefix=$WINEPREFIX
# The samples live on the prefix's drive C:, a folder path that nothing else touches. On a busy
# machine /tmp (and perhaps the checkout's folders) change all the time, which defeats Wine's folder
# dialog (see gui_settle_folder_times).
samples=$WINEPREFIX/drive_c/tavrel-e2e
gui_make_samples "$samples"
cp "$dir/app/tavrel.exe" "$samples/"
: >"$out/tavrel.log"
gui_settle_folder_times "$samples"
log "starting $samples/tavrel.exe on $DISPLAY ($dir)"
tools/wine-run.sh "$samples/tavrel.exe" >"$out/tavrel.log" 2>&1 &
app_pid=$!

main=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tavrel$' | head -1) || fail "no Tavrel window"
eval "$(xdotool getwindowgeometry --shell "$main")"
# The X window holds Wine's own frame (Managed=N): a border on each side, the caption above the client
# area of 560 x 329.
border=$(((WIDTH - 560) / 2))
top=$((HEIGHT - 329 - border))
log "main window $WIDTH x $HEIGHT at $X,$Y; client area at +$border+$top"
[ "$border" -ge 0 ] && [ "$top" -gt 0 ] || fail "unexpected window size $WIDTH x $HEIGHT"

# "Open Directory": client 8,55 104 x 21.
xdotool mousemove --window "$main" $((border + 60)) $((top + 65)) click 1
dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^Browse for Folder$' | head -1) ||
    fail "the folder dialog did not open"
log "folder dialog open"
sleep 1
# Confirm the selected folder: the dialog has the keyboard focus; Enter presses OK. Should the focus
# not have arrived, a click on the dialog's caption brings it.
xdotool key Return
for _ in $(seq 30); do
    xdotool search --onlyvisible --name '^Browse for Folder$' >/dev/null 2>&1 || break
    sleep 0.1
done
if xdotool search --onlyvisible --name '^Browse for Folder$' >/dev/null 2>&1; then
    xdotool mousemove --window "$dialog" 60 8 click 1
    xdotool key Return
fi

# The pass is done when every counter is what it must become.
repaired() {
    while read -r name _ after _; do
        [ "$(gui_counter "$samples/$name")" = "$after" ] || return 1
    done <"$samples.expected"
}
for _ in $(seq 100); do
    repaired && break
    sleep 0.2
done
repaired || fail "the sample tables were not repaired"
sleep 1 # the report repaints
import -window root "$shot"
log "screenshot: $(realpath "$shot")"
# Into the log too (about 15 KB): CI keeps nothing else of the run.
log "screenshot begin (PNG, base64)"
base64 -w 100 "$shot"
log "screenshot end"

# Close: focus the main window (a click on its caption), then Alt+F4.
xdotool mousemove --window "$main" $((WIDTH / 2)) $((top / 2)) click 1
xdotool key alt+F4
status=0
for _ in $(seq 150); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
    fail "Tavrel did not close"
fi
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "Tavrel exited with $status"

# On disk: each table's counter as the pass must leave it (raised where it lagged, else untouched).
while read -r name before after expected_status; do
    got=$(gui_counter "$samples/$name")
    [ "$got" = "$after" ] || fail "$name: counter $got, expected $after"
    log "$name: counter $before -> $got ($expected_status)"
done <"$samples.expected"
log "passed"
