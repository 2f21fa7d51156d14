"""Settles the two things in a Windows Installer package that wixl makes afresh on every run:
the summary's creation and save times (taken from the clock) and its package code (random).
With both fixed, a package built twice from the same files is the same bytes.

A package is a compound file; the summary is its stream "\\x05SummaryInformation", a property
set. Only values of the same length are written, in place, so the compound file's layout
stays exactly as wixl made it.
"""
import hashlib
import struct
import uuid

SIGNATURE = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"
SUMMARY_STREAM = "\x05SummaryInformation"
FREE_SECTOR, END_OF_CHAIN = 0xFFFFFFFF, 0xFFFFFFFE
HEADER_DIFAT_ENTRIES = 109
DIRECTORY_ENTRY_SIZE = 128
STREAM_OBJECT, ROOT_STORAGE = 2, 5

PID_REVISION_NUMBER, PID_CREATE_TIME, PID_LAST_SAVE_TIME = 9, 12, 13
VT_LPSTR, VT_FILETIME = 30, 64
# FILETIME counts 100 ns steps since 1601-01-01; Unix time starts 11644473600 s later.
FILETIME_UNIX_EPOCH = 116444736000000000
PLACEHOLDER_CODE = "{00000000-0000-0000-0000-000000000000}"
# Package codes are made from the package's bytes in this namespace.
PACKAGE_CODE_NAMESPACE = uuid.UUID("6F2D1B4E-8A53-4C1E-9E0B-3D7C0A5F2B91")


class SummaryError(Exception):
    pass


class _CompoundFile:
    """Where each byte of a stream lies in the file: just enough of the format to find and
    overwrite one stream."""

    def __init__(self, data):
        if len(data) < 512 or data[:8] != SIGNATURE:
            raise SummaryError("not a compound file")
        self.data = data
        self.sector_size = 1 << struct.unpack_from("<H", data, 30)[0]
        self.mini_sector_size = 1 << struct.unpack_from("<H", data, 32)[0]
        (fat_sectors, self.first_directory, _, self.mini_cutoff, first_mini_fat, mini_fat_sectors,
         first_difat, difat_sectors) = struct.unpack_from("<IIIIIIII", data, 44)
        difat = list(struct.unpack_from("<%dI" % HEADER_DIFAT_ENTRIES, data, 76))
        per_sector = self.sector_size // 4
        sector = first_difat
        for _ in range(difat_sectors):
            entries = struct.unpack_from("<%dI" % per_sector, data, self._offset(sector))
            difat += entries[:-1]
            sector = entries[-1]
        self.fat = []
        for sector in difat[:fat_sectors]:
            self.fat += struct.unpack_from("<%dI" % per_sector, data, self._offset(sector))
        self.mini_fat = []
        for sector in self._chain(first_mini_fat)[:mini_fat_sectors]:
            self.mini_fat += struct.unpack_from("<%dI" % per_sector, data, self._offset(sector))

    def _offset(self, sector):
        offset = (sector + 1) * self.sector_size
        if offset >= len(self.data):
            raise SummaryError("sector %d lies past the end of the file" % sector)
        return offset

    def _chain(self, start, table=None):
        table = self.fat if table is None else table
        chain, sector = [], start
        while sector not in (END_OF_CHAIN, FREE_SECTOR):
            if sector >= len(table) or len(chain) > len(table):
                raise SummaryError("broken sector chain")
            chain.append(sector)
            sector = table[sector]
        return chain

    def _directory(self):
        """(name, type, start sector, size) of every directory entry."""
        entries = []
        for sector in self._chain(self.first_directory):
            base = self._offset(sector)
            for at in range(base, base + self.sector_size, DIRECTORY_ENTRY_SIZE):
                name_length = struct.unpack_from("<H", self.data, at + 64)[0]
                name = self.data[at:at + max(name_length - 2, 0)].decode("utf-16-le", "replace")
                kind = self.data[at + 66]
                start, size = struct.unpack_from("<IQ", self.data, at + 116)
                entries.append((name, kind, start, size))
        return entries

    def stream_pieces(self, name):
        """[(file offset, length), ...] of the stream's bytes, in order."""
        entries = self._directory()
        root = next((e for e in entries if e[1] == ROOT_STORAGE), None)
        stream = next((e for e in entries if e[1] == STREAM_OBJECT and e[0] == name), None)
        if root is None or stream is None:
            raise SummaryError("no stream %r" % name)
        _, _, start, size = stream
        if size >= self.mini_cutoff:
            pieces = [(self._offset(s), self.sector_size) for s in self._chain(start)]
        else:
            container = self._chain(root[2])
            per_sector = self.sector_size // self.mini_sector_size
            pieces = []
            for mini in self._chain(start, self.mini_fat):
                sector, index = divmod(mini, per_sector)
                if sector >= len(container):
                    raise SummaryError("mini sector %d lies past the mini stream" % mini)
                pieces.append((self._offset(container[sector]) + index * self.mini_sector_size,
                               self.mini_sector_size))
        result, left = [], size
        for offset, length in pieces:
            if left <= 0:
                break
            result.append((offset, min(length, left)))
            left -= length
        if left > 0:
            raise SummaryError("stream %r is shorter than its size" % name)
        return result


def _property_offsets(summary):
    """{property id: (type, offset of its value)} of the summary's first property set."""
    if len(summary) < 48:
        raise SummaryError("summary too short")
    set_offset = struct.unpack_from("<I", summary, 44)[0]
    count = struct.unpack_from("<I", summary, set_offset + 4)[0]
    offsets = {}
    for index in range(count):
        pid, offset = struct.unpack_from("<II", summary, set_offset + 8 + 8 * index)
        kind = struct.unpack_from("<I", summary, set_offset + offset)[0]
        offsets[pid] = (kind, set_offset + offset + 4)
    return offsets


def _filetime(unix_seconds):
    return FILETIME_UNIX_EPOCH + int(unix_seconds) * 10_000_000


def _put_code(summary, offsets, code):
    kind, at = offsets[PID_REVISION_NUMBER]
    length = struct.unpack_from("<I", summary, at)[0]
    value = code.encode("ascii") + b"\0"
    if kind != VT_LPSTR or length != len(value):
        raise SummaryError("the package code is not a text of %d characters" % (len(value) - 1))
    summary[at + 4:at + 4 + length] = value


def settle(path, unix_seconds):
    """Rewrites the package at `path` with creation and save times `unix_seconds` and a package
    code made from everything else in it; returns the package code."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    try:
        pieces = _CompoundFile(bytes(data)).stream_pieces(SUMMARY_STREAM)
        summary = bytearray(b"".join(bytes(data[o:o + n]) for o, n in pieces))
        offsets = _property_offsets(summary)
    except (struct.error, IndexError):
        raise SummaryError("%s is damaged: a table points past its end" % path) from None
    for pid in (PID_CREATE_TIME, PID_LAST_SAVE_TIME):
        if pid in offsets:
            kind, at = offsets[pid]
            if kind != VT_FILETIME:
                raise SummaryError("summary property %d is not a time" % pid)
            struct.pack_into("<Q", summary, at, _filetime(unix_seconds))
    if PID_REVISION_NUMBER not in offsets:
        raise SummaryError("the summary holds no package code")

    def write_back():
        at = 0
        for offset, length in pieces:
            data[offset:offset + length] = summary[at:at + length]
            at += length

    _put_code(summary, offsets, PLACEHOLDER_CODE)
    write_back()
    code = "{%s}" % str(uuid.uuid5(PACKAGE_CODE_NAMESPACE,
                                   hashlib.sha256(data).hexdigest())).upper()
    _put_code(summary, offsets, code)
    write_back()
    with open(path, "wb") as f:
        f.write(data)
    return code


def stream_pieces(data, name):
    """[(file offset, length), ...] of a stream's bytes in a compound file's bytes."""
    return _CompoundFile(data).stream_pieces(name)
