"""The host builds against a platform folder placed anywhere, as a team builds it against its
real platform: a copy of this build's stand-in platform folder and of its plug-in libraries,
somewhere else, with the stand-ins off. Nothing of the build may reach past the folder: no
include path, source or library of the source tree's stand-ins or of this build's own folder.
A folder that lacks one of the platform's files is a configure error that names the file.

Arguments: --source DIR --toolchain FILE --platform DIR --plugin DLL IMPORT_LIBRARY ...
--work DIR."""
import argparse
import os
import shlex
import shutil
import subprocess
import sys
import unittest

parser = argparse.ArgumentParser()
parser.add_argument("--source", required=True)
parser.add_argument("--toolchain", required=True)
parser.add_argument("--platform", required=True)
parser.add_argument("--plugin", nargs=2, action="append", required=True)
parser.add_argument("--work", required=True)
ARGS, rest = parser.parse_known_args()
sys.argv[1:] = rest


def configure(build_dir, platform_dir, plugin_dir):
    return subprocess.run(
        ["cmake", "-S", ARGS.source, "-B", build_dir, "-G", "Ninja",
         f"-DCMAKE_TOOLCHAIN_FILE={ARGS.toolchain}", "-DCMAKE_BUILD_TYPE=Release",
         "-DVEMBRA_STANDINS=OFF", f"-DVEMBRA_FLUTTER_PLATFORM_DIR={platform_dir}",
         f"-DVEMBRA_PLUGIN_DIR={plugin_dir}"],
        capture_output=True, text=True, timeout=300)


class PlatformFolderElsewhere(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(ARGS.work, ignore_errors=True)
        cls.platform = os.path.join(ARGS.work, "their platform")  # a space, as paths have
        cls.plugins = os.path.join(ARGS.work, "their plugins")
        shutil.copytree(ARGS.platform, cls.platform)
        os.makedirs(cls.plugins)
        for dll, import_library in ARGS.plugin:
            shutil.copy2(dll, cls.plugins)
            shutil.copy2(import_library, cls.plugins)

    def test_host_builds_from_the_copied_folder_alone(self):
        build_dir = os.path.join(ARGS.work, "build")
        configured = configure(build_dir, self.platform, self.plugins)
        self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)
        built = subprocess.run(["cmake", "--build", build_dir, "--target", "vembranotes"],
                               capture_output=True, text=True, timeout=600)
        self.assertEqual(built.returncode, 0, built.stdout[-4000:] + built.stderr[-4000:])
        commands = subprocess.run(["ninja", "-C", build_dir, "-t", "commands", "vembranotes"],
                                  capture_output=True, text=True, check=True, timeout=60).stdout
        compiled = []
        for command in commands.splitlines():
            words = shlex.split(command) if " -c " in command else []
            if "-c" in words:
                compiled.append(words[words.index("-c") + 1])
        self.assertTrue(any("/cpp_client_wrapper/flutter_view_controller.cc" in c for c in compiled))
        # Every wrapper source comes from the copy; nothing from the stand-ins' sources or from
        # the folder this build laid out.
        for source in compiled:
            if "cpp_client_wrapper" in source:
                self.assertIn("their platform", source)
        for forbidden in (os.path.join(ARGS.source, "standins"), os.path.realpath(ARGS.platform)):
            self.assertNotIn(forbidden, commands)
        self.assertIn("their platform/flutter_windows.dll.lib", commands)
        for dll, _ in ARGS.plugin:
            library = os.path.splitext(os.path.basename(dll))[0]
            self.assertIn(f"their plugins/{library}.lib", commands)

    def test_a_missing_file_is_a_configure_error_naming_it(self):
        cases = ["cpp_client_wrapper/plugin_registrar.cc", "flutter_windows.dll.lib"]
        for missing in cases:
            with self.subTest(missing):
                platform = os.path.join(ARGS.work, "incomplete platform")
                shutil.rmtree(platform, ignore_errors=True)
                shutil.copytree(self.platform, platform)
                os.remove(os.path.join(platform, missing))
                build_dir = os.path.join(ARGS.work, "incomplete build")
                shutil.rmtree(build_dir, ignore_errors=True)
                configured = configure(build_dir, platform, self.plugins)
                self.assertNotEqual(configured.returncode, 0)
                error = " ".join(configured.stderr.split())  # CMake wraps its messages
                self.assertIn(f"has no {missing}", error)


if __name__ == "__main__":
    unittest.main()
