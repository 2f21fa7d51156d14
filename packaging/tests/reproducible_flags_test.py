"""Every program and library that the packages ship, as the build made it, carries nothing that
changes from one build to the next: no time in its PE headers (file header, export, resource and
debug directories) and no path of the source or build folder, in any spelling.

Environment (set by ctest): WINE_PREFIX (only for the prefix's system folder), HOST_EXE,
VEMBRA_MCP_EXE, RUNTIME_DIR, OBJDUMP, SOURCE_DIR, BINARY_DIR, C_COMPILER.
"""
import os
import struct
import subprocess
import tempfile
import unittest

from expected_payload import expected_payload

EXPORT_DIRECTORY, RESOURCE_DIRECTORY, DEBUG_DIRECTORY = 0, 2, 6
DEBUG_ENTRY_SIZE = 28


class PeError(ValueError):
    pass


def pe_time_stamps(data):
    """{place: time stamp} of every time a PE file records: its file header, and its export,
    resource and debug directories where it has them."""
    if data[:2] != b"MZ":
        raise PeError("not a PE file")
    header = struct.unpack_from("<I", data, 0x3C)[0]
    if data[header:header + 4] != b"PE\0\0":
        raise PeError("no PE signature")
    sections_count, = struct.unpack_from("<H", data, header + 6)
    stamps = {"file header": struct.unpack_from("<I", data, header + 8)[0]}
    optional_size, = struct.unpack_from("<H", data, header + 20)
    optional = header + 24
    magic, = struct.unpack_from("<H", data, optional)
    directories = optional + (112 if magic == 0x20B else 96)
    sections = []
    for index in range(sections_count):
        at = optional + optional_size + 40 * index
        virtual_size, address, raw_size, raw_offset = struct.unpack_from("<IIII", data, at + 8)
        sections.append((address, max(virtual_size, raw_size), raw_offset))

    def offset(rva):
        for address, size, raw_offset in sections:
            if address <= rva < address + size:
                return raw_offset + rva - address
        raise PeError("address %#x lies in no section" % rva)

    for name, index in (("export directory", EXPORT_DIRECTORY),
                        ("resource directory", RESOURCE_DIRECTORY)):
        rva, size = struct.unpack_from("<II", data, directories + 8 * index)
        if rva and size:
            stamps[name] = struct.unpack_from("<I", data, offset(rva) + 4)[0]
    rva, size = struct.unpack_from("<II", data, directories + 8 * DEBUG_DIRECTORY)
    if rva and size:
        base = offset(rva)
        for entry in range(size // DEBUG_ENTRY_SIZE):
            stamps["debug entry %d" % entry] = struct.unpack_from(
                "<I", data, base + entry * DEBUG_ENTRY_SIZE + 4)[0]
    return stamps


def path_spellings(folder):
    """A folder's path as a program could hold it: as is, as Wine's Z: path, in 8-bit text and
    in UTF-16."""
    folder = os.path.realpath(folder).rstrip("/")
    texts = {folder, "Z:" + folder.replace("/", "\\"), folder.replace("/", "\\")}
    return {text.encode("utf-8") for text in texts} | {text.encode("utf-16-le") for text in texts}


class ShippedBinaries(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run([os.environ.get("WINE_RUN", "true"), "cmd", "/c", "exit"],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)
        payload = expected_payload(
            os.environ["OBJDUMP"], os.environ["HOST_EXE"], os.environ["VEMBRA_MCP_EXE"],
            os.environ["RUNTIME_DIR"],
            os.path.join(os.environ["WINE_PREFIX"], "drive_c", "windows", "system32"))
        cls.binaries = {relative: source for relative, source in payload.items()
                        if relative.lower().endswith((".exe", ".dll", ".so"))}

    def test_every_shipped_binary_is_checked(self):
        names = {os.path.basename(r).lower() for r in self.binaries}
        self.assertTrue({"vembranotes.exe", "vembra_mcp.exe", "flutter_windows.dll",
                         "app.so"} <= names, names)
        self.assertEqual(len([n for n in names if n.endswith("_plugin.dll")]), 13)

    def test_no_time_stamp_in_any_pe_header(self):
        for relative, source in sorted(self.binaries.items()):
            with self.subTest(relative), open(source, "rb") as f:
                stamps = pe_time_stamps(f.read())
                self.assertEqual({place: stamp for place, stamp in stamps.items() if stamp}, {},
                                 "time stamps in %s" % source)

    def test_no_path_of_the_source_or_build_folder(self):
        spellings = path_spellings(os.environ["SOURCE_DIR"]) | path_spellings(
            os.environ["BINARY_DIR"])
        for relative, source in sorted(self.binaries.items()):
            with self.subTest(relative), open(source, "rb") as f:
                data = f.read()
                found = sorted(s.decode("utf-16-le" if b"\0" in s else "utf-8")
                               for s in spellings if s in data)
                self.assertEqual(found, [], "build paths in %s" % source)


class TimeStampReader(unittest.TestCase):
    """The reader on binaries made here with and without a time, so that a check that finds
    no time can be trusted."""

    def test_finds_the_linker_time_and_none_without_it(self):
        compiler = os.environ["C_COMPILER"]
        with tempfile.TemporaryDirectory() as work:
            source = os.path.join(work, "library.c")
            with open(source, "w") as f:
                f.write("__declspec(dllexport) int answer(void) { return 42; }\n")
            for flags, stamped in (([], True), (["-Wl,--no-insert-timestamp"], False)):
                with self.subTest(flags=flags):
                    library = os.path.join(work, "library.dll")
                    subprocess.run([compiler, "-shared", "-o", library, source, *flags],
                                   check=True, timeout=120)
                    with open(library, "rb") as f:
                        stamps = pe_time_stamps(f.read())
                    self.assertIn("export directory", stamps)
                    self.assertEqual(bool(stamps["file header"]), stamped, stamps)
                    self.assertEqual(bool(stamps["export directory"]), stamped, stamps)

    def test_refuses_what_is_not_a_pe_file(self):
        for data in (b"", b"ZM" + bytes(100), b"MZ" + bytes(58) + struct.pack("<I", 64) + b"NE"):
            with self.subTest(data=data[:4]), self.assertRaises((PeError, struct.error)):
                pe_time_stamps(data)


if __name__ == "__main__":
    unittest.main()
