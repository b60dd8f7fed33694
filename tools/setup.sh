#!/bin/bash
# Installs what building, running and testing Tavrel needs on Debian 12 (as root). Installs nothing
# when everything is already there.
set -euo pipefail
tools=$(cd "$(dirname "$0")" && pwd)

# g++-aarch64-linux-gnu (with its static C library) builds the release's 64-bit ARM Linux program,
# which qemu-user-static runs here.
packages=(
    cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev pxlib-dev
    g++-mingw-w64-i686-posix mingw-w64-i686-dev
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
    g++-aarch64-linux-gnu qemu-user-static
    wine wine64 wine32:i386 fonts-wine
    xvfb xauth xdotool imagemagick x11-apps
    locales python3 unzip file
)
# For the virtual machine that runs the 32-bit tests where this kernel cannot (tools/vm32/run.sh).
vm32_packages=(qemu-system-x86 busybox-static e2fsprogs cpio xz-utils)

apt_updated=0
install() { # <package>...
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "setup: these packages are missing; run this script as root to install them: ${missing[*]}" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    # The 32-bit Wine is an i386 package.
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
    if [ $apt_updated = 0 ]; then
        apt-get update -q
        apt_updated=1
    fi
    apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Debian's stock kernel for that VM, unpacked from its package (installing it would change this
# machine's boot setup).
unpack_kernel() {
    local cache=${TAVREL_VM32_CACHE:-$HOME/.cache/tavrel-vm32} pkg tmp
    compgen -G "$cache/kernel/boot/vmlinuz-*" >/dev/null && return 0
    [ $apt_updated = 1 ] || apt-get update -q
    pkg=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-[0-9]/ {print $2; exit}')
    tmp=$(mktemp -d)
    (cd "$tmp" && apt-get download -q "$pkg" && dpkg-deb -x "$pkg"_*.deb kernel)
    mkdir -p "$cache"
    rm -rf "$cache/kernel"
    mv "$tmp/kernel" "$cache/kernel"
    rm -rf "$tmp"
}

install "${packages[@]}"

# A Japanese locale, under which Wine starts a program with the ANSI code page 932 (double-byte: the
# second byte of a character may be the byte of '\'); the console program's tests run it so.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "setup: the locale ja_JP.UTF-8 is missing; run this script as root to generate it" >&2
        exit 1
    fi
    sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -qx 'ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >>/etc/locale.gen
    locale-gen >/dev/null
fi

# Whether this kernel runs 32-bit code is decided as tools/test.sh decides it, by starting the 32-bit
# Wine loader (installed above): a kernel without IA-32 emulation refuses to execute it. So the VM's
# parts are installed exactly where tools/test.sh will use them.
if ! "$tools/wine-run.sh" --can-run-32bit; then
    install "${vm32_packages[@]}"
    unpack_kernel
fi
