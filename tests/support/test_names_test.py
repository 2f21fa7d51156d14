"""Every test that ctest lists has a name a person can read and select with -R: no dump of a
parameter's bytes, no comment that GoogleTest adds to a parameterised case."""
import re
import subprocess
import sys
import unittest

BUILD_DIR = sys.argv.pop(1) if len(sys.argv) > 1 else "."
READABLE = re.compile(r"^[A-Za-z0-9_./:-]+$")


class TestNames(unittest.TestCase):
    def test_every_name_is_readable(self):
        listing = subprocess.run(["ctest", "--test-dir", BUILD_DIR, "-N"], capture_output=True,
                                 text=True, timeout=600, check=True).stdout
        names = re.findall(r"^\s*Test\s+#\d+: (.*)$", listing, re.MULTILINE)
        self.assertGreater(len(names), 100, listing[-2000:])
        unreadable = [name for name in names if not READABLE.match(name)]
        self.assertEqual(unreadable, [])


if __name__ == "__main__":
    unittest.main()
