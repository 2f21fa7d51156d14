"""The import and export tables of a Windows program or library (a PE file), read from its
bytes with nothing but the standard library, so that a release can be checked on any machine.

  imports(path)  the DLL names it imports: at load time, then delay-loaded, in table order
  exports(path)  its own DLL name and its exported names, each marked data or code

A file that is not a PE file (the platform's compiled application may be an ELF file, say)
gives None from both."""
import struct

IMPORT_DIRECTORY = 1
EXPORT_DIRECTORY = 0
DELAY_IMPORT_DIRECTORY = 13
SECTION_EXECUTES = 0x20000000
DELAY_ATTRIBUTES_RVA = 1   # set: the delay descriptor holds RVAs; clear: addresses (old form)


class PeFormatError(Exception):
    pass


class PeFile:
    def __init__(self, data, path):
        self.data = data
        self.path = path
        header = self._u32(0x3C)
        if data[header:header + 4] != b"PE\0\0":
            raise PeFormatError("%s: no PE signature" % path)
        sections, _, _, _, optional_size, _ = struct.unpack_from("<HIIIHH", data, header + 6)
        optional = header + 24
        magic = self._u16(optional)
        if magic == 0x20B:     # PE32+, 64-bit
            self.image_base = struct.unpack_from("<Q", data, optional + 24)[0]
            count, directories = self._u32(optional + 108), optional + 112
        elif magic == 0x10B:   # PE32
            self.image_base = self._u32(optional + 28)
            count, directories = self._u32(optional + 92), optional + 96
        else:
            raise PeFormatError("%s: unknown optional header 0x%x" % (path, magic))
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i)
                            for i in range(min(count, 16))]
        self.sections = []
        for i in range(sections):
            at = optional + optional_size + 40 * i
            virtual_size, address, raw_size, raw_at = struct.unpack_from("<IIII", data, at + 8)
            flags = self._u32(at + 36)
            self.sections.append((address, max(virtual_size, raw_size), raw_at, flags))

    def _u16(self, at):
        return struct.unpack_from("<H", self.data, at)[0]

    def _u32(self, at):
        return struct.unpack_from("<I", self.data, at)[0]

    def section_of(self, rva):
        for section in self.sections:
            if section[0] <= rva < section[0] + section[1]:
                return section
        raise PeFormatError("%s: address 0x%x lies in no section" % (self.path, rva))

    def offset(self, rva):
        address, _, raw_at, _ = self.section_of(rva)
        return raw_at + rva - address

    def u32_at(self, rva):
        return self._u32(self.offset(rva))

    def u16_at(self, rva):
        return self._u16(self.offset(rva))

    def text_at(self, rva):
        start = self.offset(rva)
        end = self.data.index(b"\0", start)
        return self.data[start:end].decode("ascii", "replace")

    def directory(self, index):
        """(rva, size) of a data directory; (0, 0) when the file has none."""
        return self.directories[index] if index < len(self.directories) else (0, 0)


def _read(path):
    """The PE file, or None when the file is none (no MZ header, or an MZ file of another
    kind); a PE file whose tables cannot be read is a PeFormatError."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 0x40 or data[:2] != b"MZ":
        return None
    header = struct.unpack_from("<I", data, 0x3C)[0]
    if data[header:header + 4] != b"PE\0\0":
        return None
    try:
        return PeFile(data, path)
    except struct.error:
        raise PeFormatError("%s: its headers are cut short" % path) from None


def imports(path):
    """The names of the DLLs that a PE file imports, as its tables spell them; None when the
    file is no PE file."""
    pe = _read(path)
    if pe is None:
        return None
    names = []
    rva, _ = pe.directory(IMPORT_DIRECTORY)
    while rva:
        name = pe.u32_at(rva + 12)
        if name == 0:
            break
        names.append(pe.text_at(name))
        rva += 20
    rva, _ = pe.directory(DELAY_IMPORT_DIRECTORY)
    while rva:
        attributes, name = pe.u32_at(rva), pe.u32_at(rva + 4)
        if name == 0:
            break
        if not attributes & DELAY_ATTRIBUTES_RVA:
            name -= pe.image_base
        names.append(pe.text_at(name))
        rva += 32
    return names


def exports(path):
    """(the DLL's own name, [(exported name, is_data)]) in the table's order of names; names
    whose address lies in a section that does not execute are data. None when the file is no
    PE file; the name is None when it exports nothing."""
    pe = _read(path)
    if pe is None:
        return None
    rva, size = pe.directory(EXPORT_DIRECTORY)
    if not rva:
        return None, []
    own_name = pe.text_at(pe.u32_at(rva + 12))
    named, functions, names, ordinals = (pe.u32_at(rva + 24), pe.u32_at(rva + 28),
                                         pe.u32_at(rva + 32), pe.u32_at(rva + 36))
    symbols = []
    for i in range(named):
        name = pe.text_at(pe.u32_at(names + 4 * i))
        address = pe.u32_at(functions + 4 * pe.u16_at(ordinals + 2 * i))
        forwarded = rva <= address < rva + size   # "other.dll.Name": code of another library
        is_data = not forwarded and not pe.section_of(address)[3] & SECTION_EXECUTES
        symbols.append((name, is_data))
    return own_name, symbols
