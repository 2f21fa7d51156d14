"""Reads what a shortcut (.lnk, the shell link binary format) points at: its target path,
working folder, arguments and icon location."""
import struct

HEADER_SIZE = 0x4C
HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH = 0x1, 0x2, 0x4, 0x8
HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION, IS_UNICODE = 0x10, 0x20, 0x40, 0x80
VOLUME_ID_AND_LOCAL_BASE_PATH = 0x1


class ShellLinkError(ValueError):
    pass


def _c_string(data, offset, wide=False):
    if wide:
        end = offset
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[offset:end].decode("utf-16-le")
    return data[offset:data.index(b"\0", offset)].decode("cp1252")


def read_shell_link(data):
    """A dict with "target", "working_dir", "arguments", "icon_location", "icon_index" and
    "description" (None where the link has none)."""
    if len(data) < HEADER_SIZE or struct.unpack_from("<I", data, 0)[0] != HEADER_SIZE:
        raise ShellLinkError("not a shell link")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    icon_index = struct.unpack_from("<i", data, 0x38)[0]
    offset = HEADER_SIZE
    if flags & HAS_ID_LIST:
        offset += 2 + struct.unpack_from("<H", data, offset)[0]

    target = None
    if flags & HAS_LINK_INFO:
        info = offset
        size, header_size, info_flags = struct.unpack_from("<III", data, info)
        local_base, _, suffix = struct.unpack_from("<III", data, info + 16)
        if info_flags & VOLUME_ID_AND_LOCAL_BASE_PATH:
            if header_size >= 0x24:   # the Unicode forms follow the ANSI offsets
                local_base_wide, suffix_wide = struct.unpack_from("<II", data, info + 28)
                target = (_c_string(data, info + local_base_wide, wide=True)
                          + _c_string(data, info + suffix_wide, wide=True))
            else:
                target = _c_string(data, info + local_base) + _c_string(data, info + suffix)
        offset += size

    strings = {}
    for flag, name in ((HAS_NAME, "description"), (HAS_RELATIVE_PATH, "relative_path"),
                       (HAS_WORKING_DIR, "working_dir"), (HAS_ARGUMENTS, "arguments"),
                       (HAS_ICON_LOCATION, "icon_location")):
        if flags & flag:
            count = struct.unpack_from("<H", data, offset)[0]
            width = 2 if flags & IS_UNICODE else 1
            raw = data[offset + 2:offset + 2 + count * width]
            # Some writers count the terminating NUL too.
            strings[name] = raw.decode("utf-16-le" if width == 2 else "cp1252").rstrip("\0")
            offset += 2 + count * width
    return {"target": target, "working_dir": strings.get("working_dir"),
            "arguments": strings.get("arguments"), "icon_location": strings.get("icon_location"),
            "icon_index": icon_index, "description": strings.get("description")}
