#!/bin/bash
# Sets up, builds and runs every test: the native build (the engine and the Linux console program),
# the same under ASan+UBSan, a bounded fuzzing run, the Windows builds with their tests under Wine, and
# the release (its static Linux programs: the x86-64 one through the console tests, the ARM one under
# QEMU against it).
#   TAVREL_FUZZ_SECONDS  how long the fuzzer runs (default 120; 0 skips it)
# ctest runs through tools/ctest.sh: no test may skip for lack of the corpus of real tables (beside the
# repository, ../shared/corpus, or beside the checkout this one was cloned from), each build's log lists
# per test program how many tests ran and were skipped, and the corpus tests must have run. Only on a
# machine without the corpus at all do they skip, with a notice in the log.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

export WINEPREFIX=${WINEPREFIX:-$HOME/.cache/tavrel-wine64}

# Each step's heading, and a line with its elapsed seconds when the next one starts or the run ends
# (also when it fails), then the whole run's: the slow steps can be seen in the log.
step_name=
step_start=$SECONDS
step_done() {
    [ -z "$step_name" ] || printf '=== %ds: %s\n' $((SECONDS - step_start)) "$step_name"
    step_name=
}
step() {
    step_done
    step_name=$*
    step_start=$SECONDS
    printf '\n=== %s\n' "$*"
}
finish() {
    local status=$?
    step_done
    printf '=== %ds in all (exit status %d)\n' "$SECONDS" "$status"
    wineserver -k 2>/dev/null || true
}
trap finish EXIT
missing() { # <script>
    printf 'test.sh: %s is missing\n' "$1" >&2
    exit 1
}

step "setup: the packages this run needs"
bash tools/setup.sh

# The corpus of real tables: beside this checkout, or beside the checkout it was cloned from (a fresh
# clone elsewhere has none beside it).
corpus=$root/../shared/corpus
origin=$(git -C "$root" config --get remote.origin.url 2>/dev/null || true)
if [ ! -f "$corpus/MANIFEST.md" ] && [ -n "$origin" ] && [ -f "$origin/../shared/corpus/MANIFEST.md" ]; then
    corpus=$origin/../shared/corpus
fi
corpus=$(realpath -m "$corpus")
# The table families with their indexes and lock files lie beside it.
family=$(dirname "$corpus")/corpus-family

# The test builds are optimized with line tables only (-g1): a failure's backtrace names its function
# and line, and the objects are a fifth of the size they have with full debugging information, which
# the MinGW builds spend a third of their compile time writing.
configure() { # <dir> <cmake args...>
    local dir=$1
    shift
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DTAVREL_CORPUS_DIR="$corpus" "$@" >/dev/null
}
configure_and_build() { # <dir> <cmake args...>
    configure "$@"
    cmake --build "$1"
}

step "formatting"
tools/format.sh --check

step "native build and tests"
configure_and_build build/native -DTAVREL_BENCH=ON
tools/ctest.sh build/native --require engine_corpus_test

step "end-to-end: the README's cron line, run as cron runs it, as an unprivileged user"
[ -x tests/e2e/cron_line.sh ] || missing tests/e2e/cron_line.sh
tests/e2e/cron_line.sh build/native

step "native tests under AddressSanitizer and UndefinedBehaviorSanitizer"
configure_and_build build/asan -DCMAKE_BUILD_TYPE=Debug -DTAVREL_SANITIZE=ON -DTAVREL_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 tools/ctest.sh build/asan --require engine_corpus_test

step "the tests of two threads under ThreadSanitizer: reading tables while a writer thread inserts, the helper thread, the duplicate search's shares"
configure build/tsan -DTAVREL_TSAN=ON -DTAVREL_BENCH=OFF
cmake --build build/tsan --target repair_settled_read_test base_test engine_health_test
TSAN_OPTIONS=halt_on_error=1 tools/ctest.sh build/tsan -R '^(repair_settled_read_test|base_test|engine_health_test)$' \
    --require repair_settled_read_test --require base_test --require engine_health_test

fuzz_seconds=${TAVREL_FUZZ_SECONDS:-120}

if [ "$fuzz_seconds" -gt 0 ]; then
    [ -f fuzz/run.sh ] || missing fuzz/run.sh
    step "fuzzing the table reader, the console program's inputs and its rows for ${fuzz_seconds}s"
    CC=clang CXX=clang++ configure_and_build build/fuzz -DTAVREL_FUZZ=ON -DBUILD_TESTING=OFF -DTAVREL_BENCH=OFF
    TAVREL_CORPUS_DIR=$corpus bash fuzz/run.sh build/fuzz "$fuzz_seconds"
fi

step "Windows builds (32-bit, the program that ships; 64-bit, for hosts without 32-bit support)"
configure_and_build build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DTAVREL_BENCH=ON
configure_and_build build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTAVREL_BENCH=ON

tools/check-exe.sh build/win32/app/tavrel.exe i686 gui
tools/check-exe.sh build/win64/app/tavrel.exe x86_64 gui
tools/check-exe.sh build/win32/app/tavrelc.exe i686 console
tools/check-exe.sh build/win64/app/tavrelc.exe x86_64 console

# --- The release: what a user downloads. Here, before the 32-bit tests, because where this kernel
# cannot run 32-bit code their VM also runs the unpacked 32-bit console program.
step "release: the zips built twice from two folders and compared, then unpacked, checked and run"
bash tools/release-check.sh
# The release's Linux programs, statically linked, as release-check.sh unpacked them.
version=$(cat build/release/linux-x86_64/version.txt)
static_x86_64=$root/build/release-check/linux-x86_64/tavrel-$version/bin/tavrelc
static_aarch64=$root/build/release-check/linux-aarch64/tavrel-$version/bin/tavrelc
step "release: the static Linux programs: the console program's tests with the x86-64 one, the ARM one under QEMU"
# The native console tests run the program TAVREL_TEST_TAVRELC names: one that does not exist fails
# them (so they do run it), the release's passes them.
if TAVREL_TEST_TAVRELC=/nonexistent/tavrelc build/native/tests/cli/cli_posix_tests --gtest_brief=1 \
    --gtest_filter='LinuxConsoleArguments.*' >/dev/null 2>&1; then
    echo "test.sh: the console tests passed without the program TAVREL_TEST_TAVRELC names" >&2
    exit 1
fi
TAVREL_TEST_TAVRELC=$static_x86_64 tools/ctest.sh build/native -R '^cli_posix_tests$' --require cli_posix_tests
TAVREL_CORPUS_DIR=$corpus TAVREL_CORPUS_FAMILY_DIR=$family tests/e2e/linux_aarch64.sh build/native "$static_x86_64" "$static_aarch64"
# ---

if tools/wine-run.sh --can-run-32bit; then
    step "Windows tests under Wine, 32-bit"
    tools/ctest.sh build/win32 --require engine_corpus_test
else
    step "Windows tests under Wine, 32-bit, and their end-to-end runs, in a VM (this kernel cannot run 32-bit code)"
    mkdir -p build/e2e
    tools/vm32/run.sh --share build/e2e tools/vm32/tests.sh
fi
step "Windows tests under Wine, 64-bit"
tools/ctest.sh build/win64 --require engine_corpus_test

[ -x tests/e2e/run.sh ] || missing tests/e2e/run.sh
step "end-to-end: the program driven under Xvfb"
tests/e2e/run.sh
step "end-to-end: the console program on the sample tables"
[ -x tests/e2e/console.sh ] || missing tests/e2e/console.sh
tests/e2e/console.sh
step "end-to-end: the release's static Linux console program and the Windows one give the same rows"
[ -x tests/e2e/linux_windows.sh ] || missing tests/e2e/linux_windows.sh
TAVREL_CORPUS_DIR=$corpus TAVREL_CORPUS_FAMILY_DIR=$family tests/e2e/linux_windows.sh build/native build/win64 "$static_x86_64"
