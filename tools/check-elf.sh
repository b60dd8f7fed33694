#!/bin/bash
# Checks that a built Linux program is what ships: an ELF program for the given processor, statically
# linked (no program interpreter, no dynamic section, no shared library needed: it runs on any Linux
# of that processor, whatever C and C++ libraries it has) and stripped.
#   tools/check-elf.sh <program> <x86_64|aarch64>
set -euo pipefail
[ $# -eq 2 ] || {
    echo "usage: $0 <program> <x86_64|aarch64>" >&2
    exit 2
}
program=$1
arch=$2
case "$arch" in
x86_64) machine='Advanced Micro Devices X86-64' described='x86-64' ;;
aarch64) machine='AArch64' described='ARM aarch64' ;;
*)
    echo "check-elf: unknown architecture $arch" >&2
    exit 2
    ;;
esac
fail() {
    echo "check-elf: $program $*" >&2
    exit 1
}
if [ ! -f "$program" ] || [ ! -x "$program" ]; then fail "is no executable file"; fi
header=$(readelf -h "$program") || fail "is no ELF file"
grep -Eq '^ +Type: +EXEC ' <<<"$header" || fail "is no (non-PIE) executable: $(grep 'Type:' <<<"$header")"
grep -Eq "^ +Machine: +$machine\$" <<<"$header" || fail "is not for $arch: $(grep 'Machine:' <<<"$header")"
segments=$(readelf -lW "$program")
if grep -Eq '^ +(INTERP|DYNAMIC) ' <<<"$segments"; then
    fail "is linked dynamically: $(grep -E '^ +(INTERP|DYNAMIC) ' <<<"$segments" | awk '{print $1}' | tr '\n' ' ')"
fi
sections=$(readelf -SW "$program")
if grep -Eq ' \.(symtab|debug_[a-z]+) ' <<<"$sections"; then fail "is not stripped"; fi
# What a user sees with file(1).
described_as=$(file -b "$program")
case "$described_as" in
*"$described"*"statically linked"*"stripped"*) ;;
*) fail "is described as: $described_as" ;;
esac
case "$described_as" in
*"not stripped"*) fail "is described as: $described_as" ;;
esac
