# Driving the window under Xvfb with xdotool, shared by tests/e2e/run.sh and tools/run.sh (sourced
# after tools/gui-env.sh, not run). The including script sets `dir` (the build folder), `out` (where
# logs and pictures go) and the functions log and fail, then calls drive_start_display.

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

# An Xvfb display of its own and the Wine prefix that draws on it; whatever is started here ends
# with the including script.
drive_start_display() {
    trap cleanup EXIT
    gui_start_xvfb
    gui_display_prefix
    display_prefix=$WINEPREFIX
}

# Runs <command> every 0.1 s until it succeeds or <seconds> have passed; fails in the latter case. The
# deadlines are generous: under an emulated processor on a busy machine, Wine takes many times what it
# takes natively, and a passing run never waits for a deadline, only for its condition.
poll() { # <seconds> <command> [args...]
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# What the window reader prints, without the line ends' carriage returns.
reader() {
    tools/wine-run.sh "$dir/tests/e2e/window_reader.exe" "$@" </dev/null 2>>"$out/tavrel.log" | tr -d '\r'
}

# Starts <folder>/tavrel.exe (copied there, so that the folder dialog opens on <folder>) and waits for
# its window; sets app_pid, main, border and top.
start_program() { # <folder>
    cp "$dir/app/tavrel.exe" "$1/"
    gui_settle_folder_times "$1"
    log "starting $1/tavrel.exe on $DISPLAY ($dir)"
    tools/wine-run.sh "$1/tavrel.exe" >>"$out/tavrel.log" 2>&1 &
    app_pid=$!
    main=$(timeout 300 xdotool search --sync --onlyvisible --name '^Tavrel$' | head -1) || fail "no Tavrel window"
    eval "$(xdotool getwindowgeometry --shell "$main")"
    # The X window holds Wine's own frame (Managed=N): a border on each side, the caption above the
    # client area of 560 x 329.
    border=$(((WIDTH - 560) / 2))
    top=$((HEIGHT - 329 - border))
    log "main window $WIDTH x $HEIGHT at $X,$Y; client area at +$border+$top"
    [ "$border" -ge 0 ] && [ "$top" -gt 0 ] || fail "unexpected window size $WIDTH x $HEIGHT"
}

# Clicks "Open Directory" (client 8,55 104 x 21) and confirms the folder the dialog opens on.
open_directory() {
    xdotool mousemove --window "$main" $((border + 60)) $((top + 65)) click 1
    local dialog
    dialog=$(timeout 120 xdotool search --sync --onlyvisible --name '^Browse for Folder$' | head -1) ||
        fail "the folder dialog did not open"
    log "folder dialog open"
    # Enter presses OK once the dialog has the keyboard focus, which Wine gives it when it activates it
    # (it sets the X focus on the windows it draws the frames of itself). Should the focus not arrive,
    # or the dialog stay open after Enter, a click on the dialog's caption brings it.
    poll 30 focused "$dialog" || log "the folder dialog did not get the keyboard focus"
    xdotool key Return
    poll 60 dialog_closed && return 0
    log "the folder dialog is still open after Enter: clicking its caption"
    xdotool mousemove --window "$dialog" 60 8 click 1
    xdotool key Return
    poll 60 dialog_closed || fail "the folder dialog did not close"
}
focused() { # <X window>
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}
dialog_closed() {
    ! xdotool search --onlyvisible --name '^Browse for Folder$' >/dev/null 2>&1
}

# Closes the window (a click on its caption for the focus, then Alt+F4) and expects exit status 0.
close_program() {
    xdotool mousemove --window "$main" $((WIDTH / 2)) $((top / 2)) click 1
    xdotool key alt+F4
    local status=0
    poll 120 program_ended || fail "Tavrel did not close"
    wait "$app_pid" || status=$?
    app_pid=
    [ "$status" -eq 0 ] || fail "Tavrel exited with $status"
}

program_ended() {
    ! kill -0 "$app_pid" 2>/dev/null
}

# Expects the window reader's view of the window to be <expected> (its lines, in order).
expect_window() { # <expected> <what>
    local got
    got=$(reader window) || fail "$2: the window cannot be read"
    [ "$got" = "$1" ] || fail "$2: the window shows
$got
expected
$1"
}

# Waits until the pass has left every table of <folder> (written by gui_make_samples) with the
# counter it must have.
wait_repaired() { # <folder>
    poll 300 repaired "$1" || fail "the sample tables were not repaired"
}
repaired() { # <folder>
    local name after
    while read -r name _ after _; do
        [ "$(gui_counter "$1/$name")" = "$after" ] || return 1
    done <"$1.expected"
}

# A picture of the whole screen, once the report has repainted: the window has answered the window
# reader (so the pass is over and the program is back in its message loop), and two pictures of the
# screen a moment apart are the same.
screenshot() { # <file.png>
    reader window >/dev/null || fail "the window cannot be read"
    screen_before=
    poll 60 screen_settled || log "the screen was still changing; the picture is taken as it is"
    import -window root "$1"
}
screen_settled() {
    local now
    now=$(import -window root rgb:- | md5sum)
    [ "$now" = "$screen_before" ] && return 0
    screen_before=$now
    return 1
}
