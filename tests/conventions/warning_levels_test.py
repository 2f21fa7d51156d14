"""Every compile of the build tree has its warning level: the programs' own sources, and the
stand-in platform's wrapper that they link, the highest, with every warning an error; every
other source of the tree at least -Wall -Wextra; GoogleTest its own flags. And the product's level is real: its own compile command, given a source with a
shadowed name, fails.

Arguments: SOURCE_DIR BUILD_DIR."""
import os
import subprocess
import sys
import tempfile
import unittest

import compile_commands
from compile_commands import PRODUCT_WARNINGS, TREE_WARNINGS

SOURCE_DIR, BUILD_DIR = sys.argv[1:3]
del sys.argv[1:3]

# A constructor parameter that hides the member it sets: what -Wshadow reports.
SHADOWING_SOURCE = """struct Size {
  explicit Size(int width) : width(width) {}
  int width;
};
int Area(int height) { return Size(height).width * height; }
"""


class WarningLevels(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.compiles = compile_commands.compiles(BUILD_DIR)

    def sorted_compiles(self):
        product, tree, outside = [], [], []
        for c in self.compiles:
            relative = compile_commands.source_relative(c, SOURCE_DIR)
            if compile_commands.is_product_source(relative):
                product.append(c)
            elif relative is not None:
                tree.append(c)
            else:
                outside.append(c)
        return product, tree, outside

    def test_each_compile_has_its_level(self):
        product, tree, outside = self.sorted_compiles()
        # Both programs' sources are there: a rename of a folder must not empty the check.
        for folder in ("bridge/src/win/", "host/src/"):
            self.assertTrue(any(folder in c.file for c in product), folder)
        self.assertGreater(len(tree), 50)
        for c in product:
            self.assertTrue(c.has_all(PRODUCT_WARNINGS), c.file)
        for c in tree:
            with self.subTest(c.file):
                self.assertTrue(c.has_all(TREE_WARNINGS), c.command)
        # The stand-in platform's wrapper, laid out and built here, is linked into the host.
        wrapper = [c for c in self.compiles if "/cpp_client_wrapper/" in c.file]
        self.assertTrue(wrapper)
        for c in wrapper:
            self.assertTrue(c.has_all(PRODUCT_WARNINGS), c.command)
        # GoogleTest keeps its own flags (-Wall -Wextra among them), and none that are only ours.
        googletest = [c for c in outside if "/googletest/" in c.file]
        self.assertTrue(googletest)
        for c in googletest:
            self.assertNotIn("-Wpedantic", c.words, c.file)
            self.assertNotIn("-Werror", c.words, c.file)

    def test_the_product_level_fails_a_shadowed_name(self):
        product, _, _ = self.sorted_compiles()
        host = next(c for c in product if c.file.endswith("host/src/win32_window.cpp"))
        with tempfile.TemporaryDirectory() as scratch:
            source = os.path.join(scratch, "shadowing.cpp")
            with open(source, "w") as f:
                f.write(SHADOWING_SOURCE)
            words = compile_commands.for_source(host, source, os.path.join(scratch, "shadowing.obj"))
            compiled = subprocess.run(words, cwd=host.directory, capture_output=True, text=True,
                                      timeout=120)
            self.assertNotEqual(compiled.returncode, 0, compiled.stderr)
            self.assertIn("-Werror=shadow", compiled.stderr)


if __name__ == "__main__":
    unittest.main()
