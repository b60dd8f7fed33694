#!/bin/bash
# Sets up and builds Tavrel for Windows, writes a folder of sample tables (some need repair) and starts
# Tavrel on it under Wine. Without a display it starts Xvfb (the program then runs unseen; see
# tests/e2e/run.sh for a driven run with a screenshot).
#
# The samples go to C:\tavrel-samples of the Wine prefix, and the program is copied there, so its
# folder dialog opens right on them: click "Open Directory" and confirm.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
. tools/gui-env.sh

dir=$(gui_build_dir)
gui_build_program "$dir"

if [ -z "${DISPLAY:-}" ]; then
    gui_start_xvfb
    trap 'kill "$GUI_XVFB_PID" 2>/dev/null || true' EXIT
    echo "No display: Tavrel runs on Xvfb $DISPLAY."
fi
gui_display_prefix
samples=$WINEPREFIX/drive_c/tavrel-samples
gui_make_samples "$samples"
cp "$dir/app/tavrel.exe" "$samples/"
echo "Sample tables in C:\\tavrel-samples (expected results: $samples.expected)."
echo "Starting C:\\tavrel-samples\\tavrel.exe"
gui_settle_folder_times "$samples"
tools/wine-run.sh "$samples/tavrel.exe"
