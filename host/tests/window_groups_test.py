"""The window test program runs in groups, one process each, chosen by GoogleTest filters.
Every test that the program has is in exactly one group: a new suite that no filter names
fails here instead of never running, and none runs twice.

  window_groups_test.py --wine-run W --program P -- name=filter ..."""
import argparse
import os
import re
import subprocess
import sys
import unittest

ARGS = None


def parse_arguments(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("groups", nargs="+", help="name=filter, as the build defines them")
    return parser.parse_args(argv)


def pattern_regex(pattern):
    """A GoogleTest filter pattern: '*' any text, '?' one character, all else literal."""
    return "".join(".*" if c == "*" else "." if c == "?" else re.escape(c) for c in pattern)


def filter_matcher(gtest_filter):
    """Whether a full test name passes a GoogleTest filter ("positive[-negative]", patterns
    separated by ':')."""
    positive, _, negative = gtest_filter.partition("-")
    wanted = re.compile("|".join(pattern_regex(p) for p in (positive or "*").split(":")) + r"\Z")
    unwanted = (re.compile("|".join(pattern_regex(p) for p in negative.split(":")) + r"\Z")
                if negative else None)
    return lambda name: bool(wanted.match(name)) and not (unwanted and unwanted.match(name))


def listed_tests(listing):
    """Full names from --gtest_list_tests: suite lines end in '.', test lines are indented;
    a parameterised one carries a comment after '#'."""
    names, suite = [], None
    for line in listing.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
        else:
            names.append(suite + line.split("#")[0].strip())
    return names


class FilterSyntax(unittest.TestCase):
    CASES = [
        ("Suite.*", "Suite.Case", True),
        ("Suite.*", "SuiteTwo.Case", False),
        ("Win32Window*", "Win32WindowTheme.Case", True),
        ("A.*:B.*", "B.x", True),
        ("Methods/Main.*", "Methods/Main.call/empty", True),
        ("Methods/Main.*", "Other/Main.call", False),
        ("A.?", "A.b", True),
        ("A.?", "A.bc", False),
        ("*-A.*", "A.b", False),
        ("*-A.*:B.*", "C.d", True),
    ]

    def test_patterns_match_as_googletest_does(self):
        for gtest_filter, name, expected in self.CASES:
            with self.subTest(filter=gtest_filter, name=name):
                self.assertEqual(filter_matcher(gtest_filter)(name), expected)


class WindowGroups(unittest.TestCase):
    maxDiff = None

    def test_every_test_is_in_exactly_one_group(self):
        groups = dict(group.split("=", 1) for group in ARGS.groups)
        listing = subprocess.run(
            [ARGS.wine_run, ARGS.program, "--gtest_list_tests"], capture_output=True, text=True,
            timeout=120, cwd=os.path.dirname(ARGS.program), env=dict(os.environ, WINEDEBUG="-all"))
        self.assertEqual(listing.returncode, 0, listing.stderr)
        names = listed_tests(listing.stdout)
        self.assertGreater(len(names), 10, listing.stdout)
        matchers = {name: filter_matcher(f) for name, f in groups.items()}
        homes = {test: [g for g, matches in matchers.items() if matches(test)] for test in names}
        self.assertEqual({t: g for t, g in homes.items() if not g}, {},
                         "tests in no group: add their suite to a group's filter")
        self.assertEqual({t: g for t, g in homes.items() if len(g) > 1}, {},
                         "tests in more than one group")
        for group, matches in matchers.items():
            with self.subTest(group=group):
                self.assertTrue(any(matches(t) for t in names), "a group without tests")


if __name__ == "__main__":
    ARGS = parse_arguments(sys.argv[1:])
    unittest.main(argv=sys.argv[:1])
