#!/bin/bash
# The 32-bit program's tests, run inside the VM of tools/vm32/run.sh (where the kernel runs 32-bit
# code): ctest on build/win32 under the 32-bit Wine, then the end-to-end runs under Xvfb, whose logs
# and screenshots land in build/e2e (shared back to the host), and the console run with the release
# zip's 32-bit program when tools/release-check.sh has unpacked it. Runs every part and exits with
# ctest's status, else the first failing end-to-end run's; a missing end-to-end script fails the run,
# as in tools/test.sh.
#   tools/vm32/run.sh --share build/e2e tools/vm32/tests.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

# The 32-bit program that makes each prefix; it only lists its tests.
probe=build/win32/tests/vcl/vcl_tests.exe

say() { printf 'vm32: %s\n' "$*"; }

# Under emulation a new Wine prefix takes minutes, and the tests would spend their timeouts on it: so
# the prefixes are made first. Root's is made by running a 32-bit program in it; the others start as
# copies of it: the one for 144 dpi and the one with a display here (tests/ui/run-at-dpi.sh and
# tests/e2e/run.sh then apply their settings as usual), the unprivileged user's by
# tests/support/win/run_unprivileged.sh, whose first run here checks that a 32-bit program runs in it.
make_prefixes() {
    local start=$SECONDS
    if ! tools/wine-run.sh "$probe" --gtest_list_tests >/dev/null; then
        say "a 32-bit program does not run in the new Wine prefix $WINEPREFIX"
        return 1
    fi
    wineserver -k || true
    wineserver -w
    say "Wine prefix made in $((SECONDS - start))s"
    cp -a "$WINEPREFIX" "$WINEPREFIX-dpi144"
    cp -a "$WINEPREFIX" "$TAVREL_DISPLAY_PREFIX"
    if ! sh tests/support/win/run_unprivileged.sh tools/wine-run.sh "$probe" --gtest_list_tests >/dev/null; then
        say "a 32-bit program does not run in the unprivileged user's new Wine prefix"
        return 1
    fi
    say "Wine prefixes made in $((SECONDS - start))s"
}

timed() { # <label> <command> [args...]: runs it, says how long it took; returns its status
    local label=$1 start=$SECONDS status=0
    shift
    "$@" || status=$?
    say "$label: exit status $status after $((SECONDS - start))s"
    return "$status"
}

# Each test's time against its timeout, from ctest's log (its --verbose output names each test's
# timeout; its result line gives the time), the largest share first. Under emulation on a busy machine
# a test takes several times what it takes on a quiet one: one past a third of its timeout is named, so
# that its timeout is raised (or the test made faster) before a busier run times it out.
test_times() { # <ctest log>
    say "each test's time in the VM against its timeout:"
    awk '
        match($0, /^[0-9]+: Test timeout computed to be: [0-9.]+/) {
            n = $1; sub(/:$/, "", n); timeout[n] = $NF }
        match($0, /Test +#[0-9]+: [^ ]+ .* [0-9.]+ sec$/) {
            s = substr($0, RSTART); sub(/Test +#/, "", s); split(s, f, /[: ]+/)
            printf "%s %s %s\n", f[2], $(NF - 1), (f[1] in timeout) ? timeout[f[1]] : 0 }' "$1" |
        awk '{ printf "%s %s %s %.3f\n", $1, $2, $3, ($3 > 0) ? $2 / $3 : 1 }' | sort -k4,4gr |
        while read -r name seconds timeout share; do
            if awk -v s="$share" 'BEGIN { exit !(s > 1 / 3) }'; then
                say "  $(printf '%-34s %8.1fs of %5ss  more than a third of its timeout' "$name" "$seconds" "$timeout")"
            else
                say "  $(printf '%-34s %8.1fs of %5ss' "$name" "$seconds" "$timeout")"
            fi
        done
}

release_tavrelc=build/release-check/win32/tavrelc.exe

# Its --version against the version it was built with, then the console end-to-end run with it.
release_console() {
    local want got
    want="tavrelc $(cat build/release/win32/version.txt)"
    got=$(tools/wine-run.sh "$release_tavrelc" --version </dev/null | tr -d '\r')
    if [ "$got" != "$want" ]; then
        say "$release_tavrelc --version printed \"$got\", expected \"$want\""
        return 1
    fi
    bash tests/e2e/console.sh "$release_tavrelc"
}

main() {
    say "booted in $(cut -d' ' -f1 /proc/uptime)s"
    # Prefixes of the VM's own: those the host made lack the 32-bit half where it cannot run 32-bit code.
    export WINEPREFIX=$HOME/.cache/tavrel-vm32-wine64
    export TAVREL_DISPLAY_PREFIX=$HOME/.cache/tavrel-vm32-wine64-display
    if ! tools/wine-run.sh --can-run-32bit; then
        say "the 32-bit Wine does not start in the VM either"
        exit 1
    fi
    make_prefixes

    local status=0 e2e e2e_status
    timed "ctest (32-bit)" tools/ctest.sh build/win32 --require engine_corpus_test || status=$?
    test_times build/win32/ctest.log
    for e2e in tests/e2e/run.sh tests/e2e/console.sh; do
        if [ -f "$e2e" ]; then
            e2e_status=0
            timed "$e2e (32-bit)" bash "$e2e" || e2e_status=$?
        else
            say "$e2e is missing"
            e2e_status=1
        fi
        [ "$status" -ne 0 ] || status=$e2e_status
    done
    # The 32-bit console program as the release zip holds it, unpacked by tools/release-check.sh.
    if [ -f "$release_tavrelc" ]; then
        e2e_status=0
        timed "the release's 32-bit tavrelc.exe" release_console || e2e_status=$?
        [ "$status" -ne 0 ] || status=$e2e_status
    fi
    if [ "$status" -ne 0 ]; then
        say "kernel messages:"
        dmesg | tail -n 40
    fi
    exit "$status"
}

main "$@"
