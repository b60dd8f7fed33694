#!/bin/bash
# End-to-end: builds Tavrel, starts it under Wine on an Xvfb display of its own and drives it as a
# person would with xdotool: click "Open Directory", confirm the folder the dialog opens on (the
# program's own), wait for the pass. What the window and the error box show is read back by a small
# Windows program (tests/e2e/window_reader.cpp) through the window messages, the counters on disk with od.
#   1. A folder of sample tables: every row and counter as the pass must leave it; a screenshot is
#      kept (build/e2e/tavrel-e2e.png); the window closes with Alt+F4.
#   2. A folder where a damaged table follows one that needs repair: the error box, its caption and
#      the engine's message naming the file; after OK the rows up to the damaged table; the damaged
#      file can be renamed while the window is still open.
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
cmake --build "$dir" --target window_reader >/dev/null

. tests/e2e/drive.sh
drive_start_display
# The samples live on the prefix's drive C:, a folder path that nothing else touches. On a busy
# machine /tmp (and perhaps the checkout's folders) change all the time, which defeats Wine's folder
# dialog (see gui_settle_folder_times).
samples=$WINEPREFIX/drive_c/tavrel-e2e
gui_make_samples "$samples"

# Waits for the error box after the pass over <folder> and prints what the window reader reads of it.
await_error_box() { # <folder>
    error_box=
    poll 300 error_box_shown || fail "no error box after the pass over $1"
    printf '%s\n' "$error_box"
}
error_box_shown() {
    error_box=$(reader errorbox 2>/dev/null) && [ -n "$error_box" ]
}

# Presses OK (the box has the keyboard focus) and waits for the box to close.
close_error_box() {
    xdotool key Return
    poll 120 error_box_closed || fail "the error box did not close"
}
error_box_closed() {
    ! reader errorbox >/dev/null 2>&1
}

: >"$out/tavrel.log"

# 1. The samples.
start_program "$samples"
open_directory

wait_repaired "$samples"
screenshot "$shot"
log "screenshot: $(realpath "$shot")"
# Into the log too (about 15 KB): CI keeps nothing else of the run.
log "screenshot begin (PNG, base64)"
base64 -w 100 "$shot"
log "screenshot end"

# Rows come in the listing's order, which the samples' list does not give: compared sorted by name.
rows=$(reader window | sed -n 's/^row=//p' | sort)
want=$(while read -r name _ _ expected_status; do printf '%s\t%s\n' "$name" "$expected_status"; done \
    <"$samples.expected" | sort)
[ "$rows" = "$want" ] || fail "the report shows
$rows
expected
$want"
[ "$(reader window | head -1)" = "caption=Tavrel" ] || fail "the window's caption is not \"Tavrel\""
log "report: $(printf '%s' "$rows" | tr '\t\n' ':;')"
close_program

# On disk: each table's counter as the pass must leave it (raised where it lagged, else untouched).
while read -r name before after expected_status; do
    got=$(gui_counter "$samples/$name")
    [ "$got" = "$after" ] || fail "$name: counter $got, expected $after"
    log "$name: counter $before -> $got ($expected_status)"
done <"$samples.expected"

# 2. A damaged table after one that needs repair, and one after it that the pass never reaches.
# Wine lists a folder in name order, regardless of case (as NTFS does), so the names give the order.
damaged=$WINEPREFIX/drive_c/tavrel-e2e-damaged
win_damaged='C:\tavrel-e2e-damaged'
gui_make_samples "$damaged" # fresh tables to copy from: the samples above are repaired now
mkdir -p "$damaged.new"
cp "$damaged/CUSTOMER.DB" "$damaged.new/A_FIX.DB" # counter 12, highest 40
cp "$damaged/orders.db" "$damaged.new/C_LATER.DB" # counter 4, highest 31
# A table that opens (its header is sound) but whose block chain loops: the first block's link to the
# next (the u16 at the block's start) names the block itself. The pass finds out while reading the
# records, with the table open.
bad=$damaged.new/B_DAMAGED.DB
cp "$damaged/VENDORS.DB" "$bad"
u16() { od -An -tu2 -j"$2" -N2 "$1" | tr -d ' '; } # <file> <offset>
first=$(u16 "$bad" 14)                               # firstBlock (0x0E)
block_size=$(($(od -An -tu1 -j5 -N1 "$bad" | tr -d ' ') * 1024))
first_at=$(($(u16 "$bad" 2) + (first - 1) * block_size)) # headerSize (0x02) + earlier blocks
printf "$(printf '\\x%02x\\x%02x' $((first & 255)) $((first >> 8)))" |
    dd of="$bad" bs=1 seek="$first_at" conv=notrunc status=none
rm -rf "$damaged" "$damaged.expected"
mv "$damaged.new" "$damaged"
cp "$damaged/B_DAMAGED.DB" "$out/B_DAMAGED.before"
cp "$damaged/C_LATER.DB" "$out/C_LATER.before"

start_program "$damaged"
open_directory
box=$(await_error_box "$damaged")
log "error box: $(printf '%s' "$box" | tr '\n' ';')"
[ "$(printf '%s\n' "$box" | head -1)" = "caption=Tavrel" ] || fail "the error box's caption is not \"Tavrel\""
# The engine's message names the file as the pass formed its path: the chosen folder, "\", the name.
case "$(printf '%s\n' "$box" | sed -n 's/^text=//p')" in
"Cannot read table \"$win_damaged\\B_DAMAGED.DB\": "?*) ;;
*) fail "the error box does not give the engine's message about B_DAMAGED.DB" ;;
esac
close_error_box
expect_window "caption=Tavrel
row=A_FIX.DB	FIXED: Table repaired
row=B_DAMAGED.DB	" "after the error"
[ "$(gui_counter "$damaged/A_FIX.DB")" = 40 ] || fail "A_FIX.DB was not repaired"
cmp -s "$damaged/B_DAMAGED.DB" "$out/B_DAMAGED.before" || fail "B_DAMAGED.DB changed"
cmp -s "$damaged/C_LATER.DB" "$out/C_LATER.before" || fail "C_LATER.DB changed: the pass went on"
log "after the error: A_FIX.DB repaired, B_DAMAGED.DB and C_LATER.DB untouched"
# The user, told that the table is damaged, can move it aside while the window is still open.
moved=$(reader move "$win_damaged\\B_DAMAGED.DB" "$win_damaged\\B_DAMAGED.BAD") ||
    fail "B_DAMAGED.DB cannot be renamed while the window is open: $moved"
[ -f "$damaged/B_DAMAGED.BAD" ] || fail "the renamed file is not there"
log "B_DAMAGED.DB renamed while the window is open"
close_program

# 3. Two names that the ANSI code page (1252) spells alike: "Łódź.db" has no spelling in it, and the
# ANSI calls would reach it as "Lódz.db", the other table. The pass repairs "Lódz.db" once, then stops
# with an error naming "Łódź.db" as the code page can ('?' for what it lacks), and never writes it.
names=$WINEPREFIX/drive_c/tavrel-e2e-names
win_names='C:\tavrel-e2e-names'
gui_make_samples "$names.samples"
rm -rf "$names"
mkdir -p "$names"
cp "$names.samples/CUSTOMER.DB" "$names/Lódz.db"  # counter 12, highest 40
cp "$names.samples/CUSTOMER.DB" "$names/Łódź.db"
rm -rf "$names.samples" "$names.samples.expected"
start_program "$names"
open_directory
box=$(await_error_box "$names")
box=$(printf '%s\n' "$box" | iconv -f CP1252 -t UTF-8)
log "error box: $(printf '%s' "$box" | tr '\n' ';')"
[ "$(printf '%s\n' "$box" | sed -n 's/^text=//p')" = \
    "Cannot open table \"$win_names\\?ód?.db\": its name has characters that this system's ANSI code page cannot spell; rename it." ] ||
    fail "the error box does not name ?ód?.db"
close_error_box
window=$(reader window | iconv -f CP1252 -t UTF-8) || fail "the window cannot be read"
[ "$window" = "caption=Tavrel
row=Lódz.db	FIXED: Table repaired
row=?ód?.db	" ] || fail "after the error the window shows
$window"
[ "$(gui_counter "$names/Lódz.db")" = 40 ] || fail "Lódz.db was not repaired"
[ "$(gui_counter "$names/Łódź.db")" = 12 ] || fail "Łódź.db was written"
log "Lódz.db repaired once, Łódź.db named in the error and untouched"
close_program
log "passed"
