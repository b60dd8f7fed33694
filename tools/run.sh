#!/bin/bash
# Sets up and builds Tavrel for Windows, writes a folder of sample tables (some need repair) and starts
# Tavrel on it under Wine. Without a display it starts Xvfb (the program then runs unseen; see
# tests/e2e/run.sh for a driven run with a screenshot).
#
# The program is copied into the sample folder, where its folder dialog opens: click "Open Directory"
# and confirm.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
. tools/gui-env.sh

dir=$(gui_build_dir)
gui_build_program "$dir"
samples=build/samples
gui_make_samples "$samples"
cp "$dir/app/tavrel.exe" "$samples/"
gui_settle_folder_times "$samples"

if [ -z "${DISPLAY:-}" ]; then
    gui_start_xvfb
    trap 'kill "$GUI_XVFB_PID" 2>/dev/null || true' EXIT
    echo "No display: Tavrel runs on Xvfb $DISPLAY."
fi
gui_display_prefix
echo "Sample tables in $(gui_windows_path "$samples") (expected results: $samples.expected)."
echo "Starting $(gui_windows_path "$samples/tavrel.exe")"
tools/wine-run.sh "$samples/tavrel.exe"
