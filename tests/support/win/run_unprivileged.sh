#!/bin/sh
# Runs a Windows test program as an ordinary user, for the tests that need the read-only attribute
# enforced: Wine maps it to the Unix write bits, which root ignores, and CI runs as root.
#
#   run_unprivileged.sh <wine runner> <test program> [arguments...]
#
# As root, the program runs as "nobody" (TAVREL_UNPRIVILEGED_USER) with a Wine prefix of that user's
# own, kept between runs in TAVREL_UNPRIVILEGED_DIR (default: /tmp/<name of $WINEPREFIX>-<user>), and a
# copy of the program (the build folder need not be readable by that user). As any other user it just
# runs. Either way TAVREL_REQUIRE_READONLY=1 makes a test fail where it would otherwise skip.
set -eu
runner=$1
program=$2
shift 2

if [ "$(id -u)" != 0 ]; then
    TAVREL_REQUIRE_READONLY=1 exec "$runner" "$program" "$@"
fi

user=${TAVREL_UNPRIVILEGED_USER:-nobody}
caller_prefix=${WINEPREFIX:-$HOME/.cache/tavrel-wine64}
base=${TAVREL_UNPRIVILEGED_DIR:-/tmp/$(basename "$caller_prefix")-$user}

# The base folder belongs to that user (Wine refuses a prefix that is not the user's own).
mkdir -p "$base"
chown "$user" "$base"
chmod 700 "$base"
runuser -u "$user" -- mkdir -p "$base/home" "$base/bin"
# The user's prefix starts as a copy of the caller's, which is made already: a new prefix takes Wine a
# minute, minutes under an emulated processor. Wine makes that user's profile folder on its first run;
# the copy leaves out the caller's server lock ("wineserver"), which names the caller's server folder.
if [ ! -d "$base/prefix" ] && [ -f "$caller_prefix/system.reg" ]; then
    rm -rf "$base/prefix.new"
    cp -a "$caller_prefix" "$base/prefix.new"
    rm -f "$base/prefix.new/wineserver"
    chown -R "$user" "$base/prefix.new"
    mv "$base/prefix.new" "$base/prefix"
fi
copy="$base/bin/$(basename "$program")"
cp "$program" "$copy"
chown "$user" "$copy"

exec runuser -u "$user" -- env HOME="$base/home" WINEPREFIX="$base/prefix" TAVREL_REQUIRE_READONLY=1 \
    TAVREL_SOURCE_DIR="${TAVREL_SOURCE_DIR:-}" TAVREL_CORPUS_DIR="${TAVREL_CORPUS_DIR:-}" \
    TAVREL_CORPUS_FAMILY_DIR="${TAVREL_CORPUS_FAMILY_DIR:-}" \
    PATH="$PATH" "$runner" "$copy" "$@"
