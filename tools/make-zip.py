#!/usr/bin/python3
"""Writes a zip archive whose bytes depend only on the files' contents, names and order and on the
given time: every entry gets that time, MS-DOS as its maker, no attributes beyond the archive
default, no extra fields and no comment, and the same compression.

    make-zip.py <archive.zip> <unix time> <file>...

Each file is stored under its own name (without its folder), in the order given."""
import os
import sys
import time
import zipfile


def main(archive, epoch, files):
    # Zip times are local MS-DOS times with 2-second steps, from 1980 on; the time is written as UTC.
    date_time = time.gmtime(max(int(epoch), 315532800))[:6]
    with zipfile.ZipFile(archive + ".part", "w") as zf:
        for path in files:
            info = zipfile.ZipInfo(os.path.basename(path), date_time=date_time)
            info.create_system = 0  # MS-DOS: the attributes below are DOS attributes
            info.external_attr = 0
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                zf.writestr(info, f.read(), compresslevel=9)
    os.replace(archive + ".part", archive)


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
