#!/bin/bash
# Makes the release: both programs built in the Release configuration for 32-bit and 64-bit Windows,
# the console program for Linux on x86-64 (natively) and on 64-bit ARM (cross-built), each linked
# statically, and in <out> (default dist/) tavrel-<version>-win32.zip, tavrel-<version>-win64.zip (each
# holding tavrel.exe, tavrelc.exe, README.txt, LICENSE.txt and CHANGELOG.txt),
# tavrel-<version>-linux-x86_64.tar.gz and tavrel-<version>-linux-aarch64.tar.gz (each tavrel-<version>/
# with bin/tavrelc, README.md, LICENSE and CHANGELOG.md) and SHA256SUMS.txt over all four.
#   bash tools/release.sh [--homepage URL] [--out DIR] [--build DIR]
#     --homepage URL  the window's link and the programs' version blocks (default: CMakeLists' own)
#     --out DIR       where the zips and their sums go (default dist)
#     --build DIR     the build folders' parent (default build/release)
#   SOURCE_DATE_EPOCH  the time of every zip entry; default the commit's time (git log -1 --format=%ct),
#                      or 2026-01-01 00:00 UTC outside a git checkout
# The same commit gives the same bytes in any folder at any time: the programs are built without a time
# stamp or a build path in them, and the zips and the tarball are written in a fixed order with one
# time and no owner.
set -euo pipefail
cd "$(dirname "$0")/.."

homepage=
out=dist
build=build/release
while [ $# -gt 0 ]; do
    case "$1" in
    --homepage | --out | --build)
        [ $# -ge 2 ] || {
            echo "release: $1 needs a value" >&2
            exit 64
        }
        case "$1" in
        --homepage) homepage=$2 ;;
        --out) out=$2 ;;
        --build) build=$2 ;;
        esac
        shift 2
        ;;
    *)
        echo "release: unknown argument $1 (see the head of $0)" >&2
        exit 64
        ;;
    esac
done

bash tools/setup.sh

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || SOURCE_DATE_EPOCH=1767225600
fi
export SOURCE_DATE_EPOCH

# Without --homepage the cache forgets any earlier one, so that CMakeLists' default applies.
homepage_arg=(-UTAVREL_HOMEPAGE)
[ -z "$homepage" ] || homepage_arg=("-DTAVREL_HOMEPAGE=$homepage")

# The user's part of the README (everything before the building sections) and the other texts, with
# Windows line ends.
stage=$build/stage
rm -rf "$stage"
mkdir -p "$stage" "$out"
crlf() { sed 's/\r$//; s/$/\r/'; }
awk '/^## Building/ { exit } { print }' README.md | crlf >"$stage/README.txt"
crlf <LICENSE >"$stage/LICENSE.txt"
crlf <CHANGELOG.md >"$stage/CHANGELOG.txt"

version=
packages=()
for target in win32:i686 win64:x86_64; do
    name=${target%%:*}
    dir=$build/$name
    cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-${target#*:}.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTAVREL_BENCH=OFF -DTAVREL_REPRODUCIBLE=ON \
        "${homepage_arg[@]}" >/dev/null
    cmake --build "$dir" --parallel "$(nproc)" --target tavrel tavrelc
    v=$(cat "$dir/version.txt")
    [ -z "$version" ] || [ "$v" = "$version" ] || {
        echo "release: $dir has version $v, another build $version" >&2
        exit 1
    }
    version=$v
    zip=tavrel-$version-$name.zip
    /usr/bin/python3 tools/make-zip.py "$out/$zip" "$SOURCE_DATE_EPOCH" \
        "$dir/app/tavrel.exe" "$dir/app/tavrelc.exe" \
        "$stage/README.txt" "$stage/LICENSE.txt" "$stage/CHANGELOG.txt"
    packages+=("$zip")
done
# Linux: the console program for each processor, linked statically (it runs on any Linux of that
# processor, whatever libraries it has; a link warning fails the build), installed into the tarball's
# folder as `cmake --install` puts it. The ARM program is cross-built (cmake/aarch64-linux-gnu.cmake).
package=tavrel-$version
for arch in x86_64 aarch64; do
    dir=$build/linux-$arch
    toolchain=()
    [ "$arch" = x86_64 ] || toolchain=("-DCMAKE_TOOLCHAIN_FILE=cmake/$arch-linux-gnu.cmake")
    cmake -S . -B "$dir" -G Ninja "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DTAVREL_BENCH=OFF -DTAVREL_REPRODUCIBLE=ON -DTAVREL_STATIC=ON "${homepage_arg[@]}" >/dev/null
    cmake --build "$dir" --parallel "$(nproc)" --target tavrelc
    [ "$(cat "$dir/version.txt")" = "$version" ] || {
        echo "release: $dir has version $(cat "$dir/version.txt"), the Windows builds $version" >&2
        exit 1
    }
    rm -rf "${stage:?}/$arch"
    mkdir -p "$stage/$arch"
    cmake --install "$dir" --prefix "$stage/$arch/$package" --strip >/dev/null
    cp README.md LICENSE CHANGELOG.md "$stage/$arch/$package/"
    tarball=tavrel-$version-linux-$arch.tar.gz
    tar -C "$stage/$arch" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
        --mode='u+rwX,go+rX,go-w' -cf - "$package" | gzip -n -9 >"$out/$tarball"
    packages+=("$tarball")
done

(cd "$out" && sha256sum "${packages[@]}" >SHA256SUMS.txt)
echo "release: $out:"
sed 's/^/    /' "$out/SHA256SUMS.txt"
