#!/bin/bash
# Sets up and builds Tavrel for Windows, writes a folder of sample tables (some need repair) and shows
# what Tavrel does with them under Wine.
#
# With a display: starts Tavrel on the samples, which go to C:\tavrel-samples of the Wine prefix with
# the program copied there, so its folder dialog opens right on them: click "Open Directory" and
# confirm.
#
# Without one: shows the job and ends. The console program checks the samples, repairs them and
# checks them again (each run's rows and exit status printed); then the window, on a fresh copy of
# the samples and an Xvfb display of its own, is driven as the end-to-end run drives it (Open
# Directory, confirm), its report is printed and a screenshot saved (build/run/tavrel.png).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
. tools/gui-env.sh

dir=$(gui_build_dir)

if [ -n "${DISPLAY:-}" ]; then
    gui_build_program "$dir"
    gui_display_prefix
    samples=$WINEPREFIX/drive_c/tavrel-samples
    gui_make_samples "$samples"
    cp "$dir/app/tavrel.exe" "$samples/"
    echo "Sample tables in C:\\tavrel-samples (expected results: $samples.expected)."
    echo "Starting C:\\tavrel-samples\\tavrel.exe"
    gui_settle_folder_times "$samples"
    exec tools/wine-run.sh "$samples/tavrel.exe"
fi

gui_build_program "$dir" tavrel tavrelc window_reader
out=build/run
mkdir -p "$out"
log() { printf '%s\n' "$*"; }
fail() {
    printf 'run: FAILED: %s\n' "$*" >&2
    exit 1
}
. tests/e2e/drive.sh
drive_start_display
echo "No display: Tavrel runs unseen on Xvfb $DISPLAY; here is what it does."
samples=$WINEPREFIX/drive_c/tavrel-samples
: >"$out/tavrel.log"

echo
echo "== The console program on the sample tables in C:\\tavrel-samples"
gui_make_samples "$samples"
cp "$dir/app/tavrelc.exe" "$samples/"
for args in "--check" "" "--check"; do
    echo
    echo "C:\\tavrel-samples> tavrelc $args${args:+ }C:\\tavrel-samples"
    status=0
    # shellcheck disable=SC2086  # no arguments when $args is empty
    tools/wine-run.sh "$samples/tavrelc.exe" $args 'C:\tavrel-samples' </dev/null 2>&1 | tr -d '\r' ||
        status=$?
    echo "(exit status $status)"
done

echo
echo "== The window on a fresh copy of the samples: Open Directory, confirm"
gui_make_samples "$samples"
start_program "$samples"
open_directory
wait_repaired "$samples"
screenshot "$out/tavrel.png"
echo "The report:"
reader window | sed -n 's/^row=/    /p' | tr '\t' ' '
close_program
echo
echo "Screenshot of the window: $(realpath "$out/tavrel.png")"
