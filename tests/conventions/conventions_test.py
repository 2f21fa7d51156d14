"""The written conventions hold: the programs' own code is formatted as .clang-format says, and
every header of the tree opens with a line that says what it is for (after #pragma once).

Arguments: SOURCE_DIR CLANG_FORMAT."""
import os
import subprocess
import sys
import unittest

SOURCE_DIR, CLANG_FORMAT = sys.argv[1:3]
del sys.argv[1:3]

FORMATTED_FOLDERS = ("bridge/src", "host/src", "win32/include")
HEADER_FOLDERS = ("bench", "bridge", "host", "standins", "tests", "win32")
SKIPPED = {"node_modules", "corpus"}


def files_in(folders, extensions):
    for folder in folders:
        for parent, children, names in os.walk(os.path.join(SOURCE_DIR, folder)):
            children[:] = sorted(c for c in children if c not in SKIPPED)
            for name in sorted(names):
                if name.endswith(extensions):
                    yield os.path.join(parent, name)


def purpose_line(path):
    """The header's first line after #pragma once (and blank lines)."""
    with open(path, encoding="utf-8") as f:
        lines = [line.rstrip("\n") for line in f]
    lines = [line for line in lines if line.strip()]
    if lines and lines[0] == "#pragma once":
        lines = lines[1:]
    return lines[0] if lines else ""


class Conventions(unittest.TestCase):
    def test_the_programs_code_is_formatted(self):
        sources = list(files_in(FORMATTED_FOLDERS, (".cpp", ".h")))
        self.assertGreater(len(sources), 40)
        for source in sources:
            with self.subTest(os.path.relpath(source, SOURCE_DIR)):
                formatted = subprocess.run([CLANG_FORMAT, "--style=file", source],
                                           capture_output=True, text=True, check=True,
                                           timeout=60).stdout
                with open(source, encoding="utf-8") as f:
                    self.assertEqual(f.read(), formatted, "run: clang-format -i " + source)

    def test_every_header_says_what_it_is_for(self):
        headers = list(files_in(HEADER_FOLDERS, (".h",)))
        self.assertGreater(len(headers), 100)
        for header in headers:
            with self.subTest(os.path.relpath(header, SOURCE_DIR)):
                self.assertTrue(purpose_line(header).startswith("//"), purpose_line(header))


if __name__ == "__main__":
    unittest.main()
