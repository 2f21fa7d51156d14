#!/usr/bin/env python3
"""Private Wine prefixes come from the written copy source, never from the build tree's prefix,
whose wineserver may not have written its registry yet; each has registry files of its own.

Usage: wine_prefix_copy_test.py --wine-run <build>/wine-run --prefix <build>/wineprefix"""
import argparse
import filecmp
import os
import shutil
import sys
import tempfile
import unittest

from wine_prefix_copy import (READY_MARK, REGISTRY_FILES, copy_source_path, make_private_prefix,
                              registry_problem)

ARGS = None


class PrivatePrefixTest(unittest.TestCase):
    def setUp(self):
        work = tempfile.mkdtemp(prefix="private-prefix-test-")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        self.copy = make_private_prefix(ARGS.wine_run, ARGS.prefix, os.path.join(work, "prefix"),
                                        leave_out=["*.ini"])
        self.source = copy_source_path(ARGS.prefix)

    def test_the_source_was_written_by_a_wineserver_that_ended(self):
        self.assertTrue(os.path.exists(os.path.join(self.source, READY_MARK)))
        self.assertIsNone(registry_problem(self.source))
        self.assertFalse(os.path.exists(os.path.join(self.copy, READY_MARK)),
                         "a copy is no source")

    def test_registry_files_are_the_sources_own_copied(self):
        self.assertIsNone(registry_problem(self.copy))
        for name in REGISTRY_FILES:
            with self.subTest(name):
                copied, original = os.path.join(self.copy, name), os.path.join(self.source, name)
                self.assertTrue(filecmp.cmp(copied, original, shallow=False),
                                "not the copy source's registry")
                # A wineserver writes a file with more than one link in place: a linked
                # registry would change the source under every other copy.
                self.assertEqual(os.stat(copied).st_nlink, 1)

    def test_other_files_are_linked_and_left_out_ones_missing(self):
        dll = os.path.join("drive_c", "windows", "system32", "kernel32.dll")
        self.assertTrue(os.path.samefile(os.path.join(self.copy, dll), os.path.join(self.source, dll)))
        ini = os.path.join("drive_c", "windows", "win.ini")
        self.assertTrue(os.path.exists(os.path.join(self.source, ini)))
        self.assertFalse(os.path.exists(os.path.join(self.copy, ini)))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--prefix", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
