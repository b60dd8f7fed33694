#!/bin/bash
# Runs one command in a throw-away virtual machine whose kernel executes 32-bit code, for hosts whose
# kernel does not (there the 32-bit Wine cannot start). QEMU boots Debian's stock kernel over the
# host's own root file system, shared read-only, with a writable layer on a disk image of its own:
# the command sees the host's programs, Wine and build trees, and what it writes vanishes with the VM,
# except in the folders given with --share, which it writes on the host.
#
#   tools/vm32/run.sh [--share DIR]... COMMAND [ARGS...]
#
# The command runs as root in the current folder, with PATH, HOME, the locale, CI and the WINE*,
# TAVREL_* and CTEST_* variables of the caller. Its output is relayed; the exit status is the
# command's, or 125 when the VM itself failed (did not start, broke down, or ran past the deadline).
#   TAVREL_VM32_TIMEOUT  deadline in seconds (default 4800: under emulation on a busy machine with 2
#                        cores the 32-bit tests take about 50 minutes, 22 of them making the Wine
#                        prefixes; a VM that runs past it is stopped and the run fails with 125)
#   TAVREL_VM32_CACHE    where tools/setup.sh unpacked the kernel (default ~/.cache/tavrel-vm32)
set -Eeuo pipefail

vm_failed=125
here=$(cd "$(dirname "$0")" && pwd)
cache=${TAVREL_VM32_CACHE:-$HOME/.cache/tavrel-vm32}
deadline=${TAVREL_VM32_TIMEOUT:-4800}
# The drivers /init loads, in dependency order (all modules in Debian's kernel).
modules=(virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci virtio_console
    netfs fscache 9pnet 9pnet_virtio 9p overlay virtio_blk crc16 mbcache jbd2 crc32c_generic ext4)

fail() {
    echo "vm32: $*" >&2
    exit $vm_failed
}

# The kernel, booted through its PVH entry point: the ELF image inside the compressed bzImage,
# unpacked once (QEMU then needs no BIOS boot loader, which saves seconds under emulation).
kernel_image() {
    local vmlinuz offset
    vmlinuz=$(find "$cache/kernel/boot" -name 'vmlinuz-*' 2>/dev/null | head -1)
    [ -n "$vmlinuz" ] || fail "no kernel in $cache/kernel (tools/setup.sh unpacks it)"
    kernel_version=${vmlinuz##*/vmlinuz-}
    vmlinux=$cache/vmlinux-$kernel_version
    if [ ! -f "$vmlinux" ]; then
        offset=$(LC_ALL=C grep -obUaP '\xfd7zXZ\x00' "$vmlinuz" | head -1 | cut -d: -f1)
        [ -n "$offset" ] || fail "$vmlinuz holds no xz-compressed kernel"
        xz -dc --single-stream <(tail -c +$((offset + 1)) "$vmlinuz" || true) >"$vmlinux.tmp"
        mv "$vmlinux.tmp" "$vmlinux"
    fi
}

# A small initramfs: static busybox (its applets are linked in by /init), the modules and /init.
make_initramfs() {
    local dir=$run/initramfs module file
    local -A found
    mkdir -p "$dir"/{bin,lib/modules,proc,sys,dev}
    cp /bin/busybox "$dir/bin/"
    ln -s busybox "$dir/bin/sh"
    while read -r file; do
        module=${file##*/}
        found[${module%.ko}]=$file
    done < <(find "$cache/kernel/lib/modules/$kernel_version" -name '*.ko')
    for module in "${modules[@]}"; do
        [ -n "${found[$module]:-}" ] || fail "module $module not found"
        cp "${found[$module]}" "$dir/lib/modules/"
        echo "$module" >>"$dir/modules"
    done
    install -m 755 "$here/init" "$dir/init"
    (cd "$dir" && find . | cpio -o -H newc --quiet) | gzip -1 >"$run/initramfs.cpio.gz"
}

# The command script the guest runs: the caller's folder, environment and command.
write_command() { # <command> [args...]
    local name
    {
        printf 'cd %q\n' "$PWD"
        for name in $(compgen -e); do
            case $name in
            PATH | HOME | LANG | LANGUAGE | LC_* | TZ | CI | WINE* | TAVREL_* | CTEST_*)
                printf 'export %s=%q\n' "$name" "${!name}"
                ;;
            esac
        done
        printf 'exec'
        printf ' %q' "$@"
        printf '\n'
    } >"$run/cmd.sh"
}

# Hardware virtualisation where the host offers it for ordinary guests, else software emulation.
# SMAP stays off under emulation: QEMU's TCG takes the 64-bit Wine's return to user mode (iretq) for
# a kernel access to user memory, and the guest kernel kills every Wine process.
accelerator() {
    if [ -w /dev/kvm ] && { [ -d /sys/module/kvm_intel ] || [ -d /sys/module/kvm_amd ]; }; then
        accel=(-accel kvm -cpu host)
    else
        accel=(-accel tcg,thread=multi,tb-size=1024 -cpu max,-smap)
    fi
}

qemu_pid=
relay_pids=()
cleanup() {
    local pid
    for pid in $qemu_pid "${relay_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    if [ -n "${run:-}" ]; then
        rm -rf "$run"
    fi
}

main() {
    local shares=() share
    while [ "${1:-}" = --share ]; do
        share=$(realpath "$2")
        [ -d "$share" ] || fail "no folder $2"
        shares+=("$share")
        shift 2
    done
    [ $# -gt 0 ] || fail "usage: tools/vm32/run.sh [--share DIR]... COMMAND [ARGS...]"

    trap cleanup EXIT
    trap 'fail "failed at line $LINENO: $BASH_COMMAND"' ERR
    trap 'fail "stopped"' INT TERM
    run=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-vm32.XXXXXX")

    kernel_image
    make_initramfs
    write_command "$@"
    # The writable layer: a sparse image, so the Wine prefixes (most of a gigabyte each) take disk, not
    # the VM's memory.
    truncate -s 32G "$run/upper.img"
    mkfs.ext4 -q -F -m 0 -O ^has_journal -E lazy_itable_init=1,nodiscard "$run/upper.img"

    local accel
    accelerator
    local args=(-nodefaults -no-user-config -display none -vga none -no-reboot -machine q35
        "${accel[@]}" -smp "$(nproc)" -m 8192
        -kernel "$vmlinux" -initrd "$run/initramfs.cpio.gz"
        -append "console=ttyS0 quiet loglevel=4 panic=-1 rdinit=/init mitigations=off random.trust_cpu=on 8250.nr_uarts=1"
        -serial "file:$run/console.log"
        -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap
        -virtfs "local,path=$run,mount_tag=vm32ctl,security_model=none"
        -drive "file=$run/upper.img,format=raw,if=none,id=upper,cache=unsafe,discard=unmap"
        -device virtio-blk-pci,drive=upper
        -device virtio-serial-pci)
    [ -f /usr/share/qemu/qboot.rom ] && args+=(-bios /usr/share/qemu/qboot.rom)
    local i=0
    : >"$run/shares"
    for share in "${shares[@]}"; do
        args+=(-virtfs "local,path=$share,mount_tag=share$i,security_model=none")
        echo "share$i $share" >>"$run/shares"
        i=$((i + 1))
    done
    # The command's output: each port writes into a FIFO that cat copies to ours (a file opened on our
    # own output would write at its own offset, over what we write).
    local stream
    for stream in stdout stderr; do
        mkfifo "$run/$stream"
        args+=(-chardev "file,id=$stream,path=$run/$stream"
            -device "virtserialport,chardev=$stream,name=vm32.$stream")
    done
    cat "$run/stdout" &
    relay_pids+=($!)
    cat "$run/stderr" >&2 &
    relay_pids+=($!)

    local start=$SECONDS status
    qemu-system-x86_64 "${args[@]}" </dev/null >"$run/qemu.log" 2>&1 &
    qemu_pid=$!
    while kill -0 "$qemu_pid" 2>/dev/null; do
        if [ $((SECONDS - start)) -ge "$deadline" ]; then
            kill "$qemu_pid"
            show_evidence
            fail "the VM ran past its deadline of ${deadline}s; stopped"
        fi
        sleep 1
    done
    status=0
    wait "$qemu_pid" || status=$?
    qemu_pid=
    # The relays end when QEMU closes the FIFOs; one that QEMU never opened is stopped on exit.
    for i in 1 2 3 4 5; do
        relays_done || sleep 1
    done
    if [ ! -f "$run/status" ]; then
        show_evidence
        fail "the VM stopped without running the command to its end (QEMU exit status $status)"
    fi
    status=$(cat "$run/status")
    [ "$status" -eq 0 ] || show_evidence
    echo "vm32: the command exited with $status after $((SECONDS - start))s in the VM" >&2
    exit "$status"
}

relays_done() {
    local pid
    for pid in "${relay_pids[@]}"; do
        if kill -0 "$pid" 2>/dev/null; then
            return 1
        fi
    done
}

# QEMU's messages and the guest kernel's, for a VM or a command that failed.
show_evidence() {
    local file
    for file in qemu.log console.log; do
        if [ -s "$run/$file" ]; then
            echo "vm32: --- $file" >&2
            tail -n 60 "$run/$file" >&2
        fi
    done
}

main "$@"
