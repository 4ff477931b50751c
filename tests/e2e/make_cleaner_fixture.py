#!/usr/bin/env python3
"""Makes the cleaner page's fixture in a Wine prefix's drive C: a cache folder
of small files in nested folders (with desktop.ini, index.dat and a directory
link that leads out of the cache), a file outside it, and a .reg file with the
cache value, stale history values in HKCU and HKLM and healthy history keys.

    make_cleaner_fixture.py DRIVE_C REG_FILE FOLDERS PER_FOLDER HEALTHY_KEYS
"""
import os
import sys


def main():
    drive, reg, folders, per, healthy = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:6])
    cache = os.path.join(drive, "korvane-cache", "Temporary Internet Files")
    keep = os.path.join(drive, "korvane-keep")
    for f in range(folders):
        folder = os.path.join(cache, "Content.IE5", "F%03d" % f)
        os.makedirs(folder, exist_ok=True)
        for n in range(per):
            with open(os.path.join(folder, "item%03d.tmp" % n), "wb") as out:
                out.write(b"x" * 100)
    for name in ("desktop.ini", "index.dat"):
        with open(os.path.join(cache, "Content.IE5", name), "wb") as out:
            out.write(b"kept")
    os.makedirs(keep, exist_ok=True)
    with open(os.path.join(keep, "letter.doc"), "wb") as out:
        out.write(b"not a cache file")
    os.symlink(keep, os.path.join(cache, "Escape"))

    lines = [
        "REGEDIT4",
        "",
        r"[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Internet Settings\Cache\Paths]",
        r'"Directory"="C:\\korvane-cache\\Temporary Internet Files"',
        "",
        r"[HKEY_CURRENT_USER\Software\KorvaneE2E\Recent]",
        r'"File1"="C:\\Gone\\report.doc"',
        r'"Dir\\Name"="C:\\Gone\\slash.txt"',
        r'"Here"="C:\\korvane-keep\\letter.doc"',
        "",
        r"[HKEY_LOCAL_MACHINE\Software\KorvaneE2E\History]",
        r'"Last"="C:\\Gone\\machine.log"',
        "",
    ]
    # Healthy history, walked before Recent: "Bulk" sorts first.
    for n in range(healthy):
        lines += [r"[HKEY_CURRENT_USER\Software\KorvaneE2E\Bulk\K%05d]" % n,
                  r'"Last"="C:\\korvane-keep\\letter.doc"', ""]
    with open(reg, "w", newline="") as out:
        out.write("\r\n".join(lines) + "\r\n")


if __name__ == "__main__":
    main()
