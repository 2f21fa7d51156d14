"""The engine library exports exactly the functions its headers declare, no more, no less."""
import os
import re
import subprocess
import sys
import unittest

OBJDUMP, DLL, INCLUDE_DIR = sys.argv[1:4]

DECLARATION = re.compile(r"FLUTTER_EXPORT\b[^;{]*?\b(\w+)\s*\(", re.S)


def declared_functions():
    names = set()
    for file_name in os.listdir(INCLUDE_DIR):
        if file_name.endswith(".h"):
            with open(os.path.join(INCLUDE_DIR, file_name), encoding="utf-8") as header:
                text = re.sub(r"//[^\n]*|^\s*#[^\n]*", "", header.read(), flags=re.M)
            names.update(DECLARATION.findall(text))
    return names


def exported_functions():
    dump = subprocess.run([OBJDUMP, "-p", DLL], check=True, capture_output=True, text=True).stdout
    table = dump.split("[Ordinal/Name Pointer] Table", 1)[1]
    return set(re.findall(r"^\s*\[\s*\d+\]\s+(\w+)\s*$", table, re.M))


class ExportsTest(unittest.TestCase):
    def test_exports_match_the_headers(self):
        declared = declared_functions()
        self.assertIn("FlutterDesktopViewControllerCreate", declared)
        self.assertIn("StandinDartCallNative", declared)
        exported = exported_functions()
        self.assertEqual(sorted(declared - exported), [], "declared but not exported")
        self.assertEqual(sorted(exported - declared), [], "exported but not declared")
        extras = [name for name in exported if not name.startswith(("FlutterDesktop", "Standin"))]
        self.assertEqual(extras, [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
