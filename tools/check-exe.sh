#!/bin/bash
# Checks that a built program is what ships: a 32-bit (or, for the 64-bit test build, 64-bit) Windows
# program of the right kind (window or console) that needs no DLL but the system's own, and, for the
# console program, none of the window's DLLs either (it links only the data part of the component
# layer; KERNEL32 has all a console program needs).
#   tools/check-exe.sh <program.exe> <i686|x86_64> [gui|console]   (default gui)
set -euo pipefail
exe=$1
arch=$2
kind=${3:-gui}
case "$kind" in
gui) subsystem='(Windows GUI)' ;;
console) subsystem='(Windows CUI)' ;;
*)
    echo "check-exe: unknown kind $kind" >&2
    exit 2
    ;;
esac
case "$arch" in
i686) format=pei-i386 ;;
x86_64) format=pei-x86-64 ;;
*)
    echo "check-exe: unknown architecture $arch" >&2
    exit 2
    ;;
esac
dump=$("$arch-w64-mingw32-objdump" -p "$exe")
grep -q "file format $format" <<<"$dump" || {
    echo "check-exe: $exe is not $format" >&2
    exit 1
}
grep '^Subsystem' <<<"$dump" | grep -qF "$subsystem" || {
    echo "check-exe: $exe is not a $kind program $subsystem" >&2
    exit 1
}
# Every DLL Windows has out of the box; anything else would have to be shipped beside the program.
system='^(KERNEL32|USER32|GDI32|COMCTL32|SHELL32|OLE32|OLEAUT32|ADVAPI32|COMDLG32|MSVCRT|SHLWAPI|UXTHEME)\.DLL$'
# The DLLs of windows, dialogs and drawing.
window='^(USER32|GDI32|COMCTL32|COMDLG32|OLE32|OLEAUT32|UXTHEME)\.DLL$'
status=0
while read -r dll; do
    upper=$(tr '[:lower:]' '[:upper:]' <<<"$dll")
    if ! grep -Eq "$system" <<<"$upper"; then
        echo "check-exe: $exe needs $dll, which Windows does not have" >&2
        status=1
    elif [ "$kind" = console ] && grep -Eq "$window" <<<"$upper"; then
        echo "check-exe: $exe is a console program but imports $dll, a window DLL" >&2
        status=1
    fi
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
if [ "$status" -eq 0 ]; then
    if [ "$kind" = console ]; then
        echo "check-exe: $exe is a $format $kind program and needs only system DLLs, none of the window's"
    else
        echo "check-exe: $exe is a $format $kind program and needs only system DLLs"
    fi
fi
exit "$status"
