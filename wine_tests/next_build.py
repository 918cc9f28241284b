#!/usr/bin/env python3
"""next_build.py FILE...: each program's file and product version with its
fourth field, the build number, one higher, in place, as the next build of
the same program would have it: VS_FIXEDFILEINFO, which Windows Installer
compares, and the FileVersion text when the number keeps its length."""
import struct
import sys

KEY = "VS_VERSION_INFO\0".encode("utf-16-le")
SIGNATURE = struct.pack("<I", 0xFEEF04BD)


def next_build(path):
    data = bytearray(open(path, "rb").read())
    at = data.find(KEY)
    fixed = data.find(SIGNATURE, at)
    if at < 0 or fixed < 0 or fixed - at > 64:
        sys.exit(f"{path}: no version resource")
    # After the signature and the structure's version: file version MS, LS,
    # product version MS, LS; the build number is the low half of each LS.
    for offset in (fixed + 12, fixed + 20):
        (build,) = struct.unpack_from("<H", data, offset)
        if build == 0xFFFF:
            sys.exit(f"{path}: the build number is at its end")
        struct.pack_into("<H", data, offset, build + 1)
    (major_minor,) = struct.unpack_from("<I", data, fixed + 8)
    (patch,) = struct.unpack_from("<H", data, fixed + 14)
    old = f"{major_minor >> 16}.{major_minor & 0xFFFF}.{patch}.{build}"
    new = f"{major_minor >> 16}.{major_minor & 0xFFFF}.{patch}.{build + 1}"
    if len(old) == len(new):
        text = ("FileVersion\0".encode("utf-16-le"), old.encode("utf-16-le"))
        where = data.find(text[0], fixed)
        value = data.find(text[1], where)
        if where >= 0 and value >= 0:
            data[value:value + len(text[1])] = new.encode("utf-16-le")
    open(path, "wb").write(data)


for name in sys.argv[1:]:
    next_build(name)
