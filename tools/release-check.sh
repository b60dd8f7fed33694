#!/bin/bash
# CI's check of what ships: makes the release (tools/release.sh) from a fresh build folder, makes it
# again from a copy of the sources in another folder and compares the bytes, then unpacks each zip
# into a fresh folder and checks it as a user would get it: the files in it, each program with
# tools/check-exe.sh, the version in the zip's name, in `tavrelc --version` and in both programs'
# version blocks, and the console program's end-to-end run (tests/e2e/console.sh) on the sample
# tables, with the 32-bit program where this machine runs 32-bit code, else with the 64-bit one (the
# 32-bit one then runs in the VM, see tools/vm32/tests.sh). The Linux tarballs likewise: their files,
# their statically linked programs (tools/check-elf.sh) and their version, the ARM one under QEMU.
#   bash tools/release-check.sh
# The unpacked programs stay in build/release-check/win32, build/release-check/win64 and
# build/release-check/linux-<x86_64|aarch64>/tavrel-<version>/bin.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

say() { printf 'release-check: %s\n' "$*"; }
fail() {
    printf 'release-check: FAILED: %s\n' "$*" >&2
    exit 1
}

SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || SOURCE_DATE_EPOCH=1767225600
export SOURCE_DATE_EPOCH

start=$SECONDS
rm -rf build/release
bash tools/release.sh
say "first build: $((SECONDS - start))s"

# The second build: the same files (as checked out, so that uncommitted changes count as well) in a
# folder of their own, built there, later.
second=$(mktemp -d)
trap 'rm -rf "$second"; wineserver -k 2>/dev/null || true' EXIT
mkdir "$second/src"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$second/src"
start=$SECONDS
(cd "$second/src" && bash tools/release.sh --out "$second/dist" --build "$second/build")
say "second build, from another folder: $((SECONDS - start))s"
cmp dist/SHA256SUMS.txt "$second/dist/SHA256SUMS.txt" || fail "the second build's zips differ:
$(diff dist/SHA256SUMS.txt "$second/dist/SHA256SUMS.txt")"
(cd dist && sha256sum --quiet -c SHA256SUMS.txt) || fail "SHA256SUMS.txt does not match the zips"
say "both builds gave the same bytes"

version=$(cat build/release/win32/version.txt)
# The sums cover every package, and only those.
expected_packages="tavrel-$version-win32.zip
tavrel-$version-win64.zip
tavrel-$version-linux-x86_64.tar.gz
tavrel-$version-linux-aarch64.tar.gz"
[ "$(awk '{print $2}' dist/SHA256SUMS.txt)" = "$expected_packages" ] ||
    fail "SHA256SUMS.txt lists: $(awk '{print $2}' dist/SHA256SUMS.txt | tr '\n' ' ')"
expected_files="tavrel.exe
tavrelc.exe
README.txt
LICENSE.txt
CHANGELOG.txt"

if tools/wine-run.sh --can-run-32bit; then runs_here=win32; else runs_here=win64; fi
export WINEPREFIX=${WINEPREFIX:-$HOME/.cache/tavrel-wine64}

for target in win32:i686 win64:x86_64; do
    name=${target%%:*}
    arch=${target#*:}
    zip=dist/tavrel-$version-$name.zip
    [ -f "$zip" ] || fail "$zip is missing"
    dir=build/release-check/$name
    rm -rf "$dir"
    mkdir -p "$dir"
    unzip -q "$zip" -d "$dir"
    [ "$(unzip -Z1 "$zip")" = "$expected_files" ] || fail "$zip holds: $(unzip -Z1 "$zip" | tr '\n' ' ')"
    [ "$(cd "$dir" && find . -type f | sort)" = "$(sed 's|^|./|' <<<"$expected_files" | sort)" ] ||
        fail "$dir holds other files than the zip lists"
    tools/check-exe.sh "$dir/tavrel.exe" "$arch" gui
    tools/check-exe.sh "$dir/tavrelc.exe" "$arch" console
    for text in README.txt LICENSE.txt CHANGELOG.txt; do
        [ -s "$dir/$text" ] || fail "$name/$text is empty"
        if grep -qv $'\r$' "$dir/$text"; then fail "$name/$text has a line without CR LF"; fi
    done
    # The version blocks (UTF-16 strings) name the version as the zip does.
    for exe in tavrel.exe tavrelc.exe; do
        strings -el "$dir/$exe" | grep -qx "$version" ||
            fail "$name/$exe: no version $version in its version block"
    done
    if [ "$name" = "$runs_here" ]; then
        got=$(tools/wine-run.sh "$dir/tavrelc.exe" --version </dev/null | tr -d '\r')
        [ "$got" = "tavrelc $version" ] || fail "$name/tavrelc.exe --version printed: $got"
        say "$name/tavrelc.exe --version: $got"
    fi
    say "$zip: the files, the programs and the version as they should be"
done

# The Linux tarballs: their files, and their programs: statically linked for their processor
# (tools/check-elf.sh) and of the version in the tarball's name; the ARM one runs under QEMU.
expected_linux="tavrel-$version/
tavrel-$version/CHANGELOG.md
tavrel-$version/LICENSE
tavrel-$version/README.md
tavrel-$version/bin/
tavrel-$version/bin/tavrelc"
for arch in x86_64 aarch64; do
    tarball=dist/tavrel-$version-linux-$arch.tar.gz
    [ -f "$tarball" ] || fail "$tarball is missing"
    [ "$(tar -tzf "$tarball")" = "$expected_linux" ] || fail "$tarball holds: $(tar -tzf "$tarball" | tr '\n' ' ')"
    dir=build/release-check/linux-$arch
    rm -rf "$dir"
    mkdir -p "$dir"
    tar -xzf "$tarball" -C "$dir"
    program=$dir/tavrel-$version/bin/tavrelc
    tools/check-elf.sh "$program" "$arch"
    runner=()
    [ "$arch" = x86_64 ] || runner=(qemu-aarch64-static)
    got=$("${runner[@]}" "$program" --version)
    [ "$got" = "tavrelc $version" ] || fail "linux-$arch tavrelc --version printed: $got"
    say "$tarball: the files, the static program and the version as they should be"
done

tests/e2e/console.sh "build/release-check/$runs_here/tavrelc.exe"
say "passed"
