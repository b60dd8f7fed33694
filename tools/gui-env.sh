# Shared by tools/run.sh and tests/e2e/run.sh (sourced, not run): building the program for this
# machine, the sample tables, an X display and a Wine prefix for looking at the program.
#   TAVREL_DISPLAY_PREFIX  the Wine prefix used with a display (default ~/.cache/tavrel-wine64-display)

# The Windows build that runs here: the 32-bit program where this machine runs 32-bit code, else the
# same sources built for 64-bit.
gui_build_dir() {
    if tools/wine-run.sh --can-run-32bit; then
        echo build/win32
    else
        echo build/win64
    fi
}

# Builds tavrel.exe in <build dir>, or the targets named (only the programs, no tests).
gui_build_program() { # <build dir> [target...]
    local dir=$1 toolchain=cmake/mingw-w64-x86_64.cmake
    shift
    [ $# -gt 0 ] || set -- tavrel
    [ "$dir" = build/win32 ] && toolchain=cmake/mingw-w64-i686.cmake
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=$toolchain -DCMAKE_BUILD_TYPE=Release \
            -DTAVREL_BENCH=OFF >/dev/null
    fi
    cmake --build "$dir" --target "$@"
}

# Writes the sample tables into <folder> (emptied first) with the native sample generator, and the
# generator's list of tables and expected counters into <folder>.expected.
gui_make_samples() { # <folder>
    local folder=$1
    if [ ! -f build/native/CMakeCache.txt ]; then
        cmake -S . -B build/native -G Ninja >/dev/null
    fi
    cmake --build build/native --target make_samples >/dev/null
    rm -rf "$folder"
    build/native/tests/support/make_samples "$folder" >"$folder.expected"
}

# Starts Xvfb on a free display, sets DISPLAY and GUI_XVFB_PID.
gui_start_xvfb() {
    local n=90
    while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do
        n=$((n + 1))
    done
    Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    GUI_XVFB_PID=$!
    export DISPLAY=:$n
    for _ in $(seq 50); do
        [ -e /tmp/.X11-unix/X$n ] && return 0
        sleep 0.1
    done
    echo "Xvfb did not start on $DISPLAY" >&2
    return 1
}

# A Wine prefix that draws on the X display: tools/wine-run.sh makes it headless (Wine's null
# driver, Managed=N so Wine draws the window frames itself where no window manager runs); this
# switches it to the X11 driver once.
gui_display_prefix() {
    export WINEPREFIX=${TAVREL_DISPLAY_PREFIX:-$HOME/.cache/tavrel-wine64-display}
    if [ ! -f "$WINEPREFIX/.display-ready" ]; then
        tools/wine-run.sh reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d x11 /f \
            </dev/null >/dev/null 2>&1
        wineserver -k
        wineserver -w
        touch "$WINEPREFIX/.display-ready"
    fi
    export TAVREL_WINE_DISPLAY=1
}

# The Windows spelling of a Unix path (Wine's Z: drive).
gui_windows_path() { # <unix path>
    local p
    p=$(realpath "$1")
    echo "Z:${p//\//\\}"
}

# The counter at bytes 73..76 of a table file, as a signed number.
gui_counter() { # <file>
    local value
    value=$(od -An -tu4 -j73 -N4 "$1" | tr -d ' ')
    [ "$value" -ge 2147483648 ] && value=$((value - 4294967296))
    echo "$value"
}

# Reads every folder from <folder> up to the root once. Wine's folder dialog finds the folder to
# select by comparing item lists that include each folder's last-access time; a folder changed since
# it was last read gets a new access time during that walk, and the dialog silently falls back to the
# desktop. Reading them first settles the times (Windows itself does not need this).
gui_settle_folder_times() { # <folder>
    local d
    d=$(realpath "$1")
    while [ "$d" != / ]; do
        ls -a "$d" >/dev/null
        d=$(dirname "$d")
    done
    ls -a / >/dev/null
}
