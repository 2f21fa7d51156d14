"""The host, the client wrapper it includes and every stand-in of the platform (engine,
plug-ins, application) are compiled as C++17, as the platform builds them: every C++ compile
step that goes into vembranotes.exe and into each stand-in library asks for -std=c++17, and so
does every other compile step that has the wrapper's headers on its include path (the tests
and tools of the stand-ins and of the host): the platform's encodable_value.h does not compile
as C++20. Read from the build tree's own build commands.

Arguments: the build folder, then the stand-in targets."""
import os
import re
import subprocess
import sys
import unittest

BUILD_DIR = sys.argv.pop(1) if len(sys.argv) > 1 else "."
# Sources are named from the checkout's root ("/host/src/main.cpp"): the checkout's own path
# may hold a folder named "host" too.
SOURCE_ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def from_root(path):
    return "/" + os.path.relpath(path, SOURCE_ROOT)


STANDIN_TARGETS = sys.argv[1:]
del sys.argv[1:]


def compile_steps(*targets):
    commands = subprocess.run(["ninja", "-C", BUILD_DIR, "-t", "commands", *targets],
                              capture_output=True, text=True, check=True, timeout=120).stdout
    compiles = [c for c in commands.splitlines() if re.search(r"g\+\+\S*\s.*\s-c\s", c)]
    return {from_root(re.search(r"\s-c\s+(\S+)", c).group(1)): c for c in compiles}


class LanguageLevel(unittest.TestCase):
    def test_every_compile_step_of_the_host_is_cxx17(self):
        sources = compile_steps("vembranotes")
        self.assertTrue(any("/host/src/" in s for s in sources), sorted(sources))
        self.assertTrue(any("/cpp_client_wrapper/" in s for s in sources), sorted(sources))
        for source, command in sorted(sources.items()):
            if "/host/" in source or "/cpp_client_wrapper/" in source:
                with self.subTest(source):
                    self.assertEqual(re.findall(r"-std=\S+", command), ["-std=c++17"])

    def test_every_compile_step_of_each_standin_is_cxx17(self):
        self.assertGreaterEqual(len(STANDIN_TARGETS), 14, STANDIN_TARGETS)
        for target in STANDIN_TARGETS:
            sources = compile_steps(target)
            self.assertTrue(any("/standins/" in s for s in sources), (target, sorted(sources)))
            for source, command in sorted(sources.items()):
                with self.subTest(target=target, source=source):
                    self.assertEqual(re.findall(r"-std=\S+", command), ["-std=c++17"])

    def test_every_compile_step_that_sees_the_wrapper_is_cxx17(self):
        seeing = {source: command for source, command in compile_steps().items()
                  if re.search(r"\s-(I|isystem)\s*\S*/cpp_client_wrapper/include\s", command)}
        # The tests of the stand-in engine and of the host are among them.
        for example in ("/standins/flutter/tests/channel_test.cc",
                        "/standins/flutter/tests/codec_test.cc",
                        "/host/tests/flutter_window_test.cpp"):
            self.assertIn(example, seeing, sorted(seeing))
        for source, command in sorted(seeing.items()):
            with self.subTest(source):
                self.assertEqual(re.findall(r"-std=\S+", command), ["-std=c++17"])


if __name__ == "__main__":
    unittest.main()
