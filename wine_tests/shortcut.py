#!/usr/bin/env python3
"""shortcut.py FILE.lnk: prints what a Windows shortcut starts, one field a line:
target=PATH, then working_dir=, arguments=, icon= when the shortcut holds them.
Reads the Shell Link format as Microsoft documents it ([MS-SHLLINK])."""
import struct
import sys

HAS_TARGET_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH = 0x1, 0x2, 0x4, 0x8
HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION, IS_UNICODE = 0x10, 0x20, 0x40, 0x80
HEADER_SIZE = 0x4C


def ansi_at(data, offset):
    return data[offset:data.index(b"\0", offset)].decode("cp1252")


def link_info_target(info):
    """The local path the link info names: base path and common suffix."""
    flags, _, base, _, suffix = struct.unpack_from("<IIIII", info, 8)
    if not flags & 1:  # no VolumeIDAndLocalBasePath: a network target
        return None
    return ansi_at(info, base) + ansi_at(info, suffix)


def string_data(data, offset, unicode):
    count, = struct.unpack_from("<H", data, offset)
    offset += 2
    size = count * 2 if unicode else count
    raw = data[offset:offset + size]
    # Wine counts the closing NUL too, which the format leaves out.
    text = raw.decode("utf-16-le" if unicode else "cp1252").rstrip("\0")
    return text, offset + size


def main(path):
    with open(path, "rb") as file:
        data = file.read()
    if struct.unpack_from("<I", data, 0)[0] != HEADER_SIZE:
        sys.exit(f"{path}: not a shell link")
    flags, = struct.unpack_from("<I", data, 20)
    offset = HEADER_SIZE
    if flags & HAS_TARGET_ID_LIST:
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    fields = {}
    if flags & HAS_LINK_INFO:
        size, = struct.unpack_from("<I", data, offset)
        fields["target"] = link_info_target(data[offset:offset + size])
        offset += size
    for flag, name in ((HAS_NAME, "description"), (HAS_RELATIVE_PATH, "relative_path"),
                       (HAS_WORKING_DIR, "working_dir"), (HAS_ARGUMENTS, "arguments"),
                       (HAS_ICON_LOCATION, "icon")):
        if flags & flag:
            fields[name], offset = string_data(data, offset, flags & IS_UNICODE)
    for name in ("target", "working_dir", "arguments", "icon"):
        if fields.get(name) is not None:
            print(f"{name}={fields[name]}")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: shortcut.py FILE.lnk")
    main(sys.argv[1])
