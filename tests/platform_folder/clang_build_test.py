"""The programs built by a second compiler: clang 14 for the same mingw-w64 runtime
(cmake/clang-mingw-w64.cmake), at the product's warning level with every warning an error,
against copies of this build's platform folder, plug-in libraries and application, with the
stand-ins off. Compiling and linking is the check; nothing runs.

Arguments: those of team_folders.parse_arguments, --toolchain naming the clang toolchain."""
import os
import subprocess
import unittest

import compile_commands
import team_folders

ARGS = team_folders.parse_arguments()

TEAM = team_folders.TeamFolders(ARGS.work)
BUILD = os.path.join(ARGS.work, "build")
PROGRAMS = {"vembra_mcp": "bridge/vembra_mcp.exe", "vembranotes": "bin/vembranotes.exe"}


def pe_machine(path):
    """The machine field of a PE file's header (0x8664 for x64)."""
    with open(path, "rb") as f:
        data = f.read(4096)
    header = int.from_bytes(data[0x3C:0x40], "little")
    assert data[header:header + 4] == b"PE\0\0", path
    return int.from_bytes(data[header + 4:header + 6], "little")


class ClangBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        TEAM.lay_out(ARGS)
        cls.configured = TEAM.configure(ARGS.source, ARGS.toolchain, BUILD)
        cls.built = None
        if cls.configured.returncode == 0:
            cls.built = subprocess.run(["cmake", "--build", BUILD, "--target", *PROGRAMS],
                                       capture_output=True, text=True, timeout=900)

    def test_both_programs_build_without_a_warning(self):
        self.assertEqual(self.configured.returncode, 0,
                         self.configured.stdout[-4000:] + self.configured.stderr[-4000:])
        self.assertEqual(self.built.returncode, 0,
                         self.built.stdout[-6000:] + self.built.stderr[-4000:])
        self.assertNotIn("warning:", self.built.stdout + self.built.stderr)
        for relative in PROGRAMS.values():
            path = os.path.join(BUILD, relative)
            self.assertEqual(pe_machine(path), 0x8664, path)

    def test_clang_compiled_the_programs_at_their_level(self):
        self.assertEqual(self.configured.returncode, 0)
        compiles = compile_commands.compiles(BUILD)
        product = [c for c in compiles
                   if compile_commands.is_product_source(
                       compile_commands.source_relative(c, ARGS.source))]
        for folder in ("bridge/src/win/", "host/src/"):
            self.assertTrue(any(folder in c.file for c in product), folder)
        for c in product:
            self.assertEqual(os.path.basename(c.words[0]), "clang++-14", c.command)
            self.assertIn("--target=x86_64-w64-mingw32", c.words, c.command)
            self.assertTrue(c.has_all(compile_commands.PRODUCT_WARNINGS), c.command)
            if "/host/src/" in c.file:  # the platform's headers are system headers to the host
                system = [w for i, w in enumerate(c.words) if c.words[i - 1] == "-isystem"]
                self.assertIn(os.path.join(TEAM.platform, "cpp_client_wrapper", "include"), system)
        # The wrapper of a platform folder from elsewhere is the platform's: its own flags.
        wrapper = [c for c in compiles if "/cpp_client_wrapper/" in c.file]
        self.assertTrue(wrapper)
        for c in wrapper:
            self.assertNotIn("-Werror", c.words, c.command)
            self.assertNotIn("-Wpedantic", c.words, c.command)


if __name__ == "__main__":
    unittest.main()
