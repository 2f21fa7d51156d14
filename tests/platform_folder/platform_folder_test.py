"""The host builds, and the release is made, from a platform folder placed anywhere, as a team
makes them from its real platform: copies of this build's stand-in platform folder, of its
plug-in libraries and of its compiled application, in three unrelated places, with the
stand-ins off. Nothing of the build may reach past them: no include path, source or library of
the source tree's stand-ins or of this build's own folders, and no stand-in compiled. The
release takes the whole plug-in folder, with the libraries that a plug-in bundles; it stops,
naming the DLL and its importer, while the platform compiler's runtime that a plug-in imports is
neither packaged nor part of Windows, and with VEMBRA_REDIST_DIR places that runtime library
alone beside the host. Its per-machine package then installs under Wine, its host shows the main
window with Wine's own copy of that runtime library turned off, and its bridge answers a real MCP
client session. A folder that lacks one of the files of an input is a configure error that names
the file. Every import library is made as the platform's tool makes it (team_folders.py).

Arguments: those of team_folders.parse_arguments.
Environment (set by ctest, for the install): WINE_RUN, WINE_PREFIX, HOST_ICON, NODE."""
import os
import re
import shlex
import shutil
import subprocess
import unittest
import zipfile

import msi_tables
import package_story
import release_inputs
import team_folders
from expected_payload import files_below
from package_story import Package

ARGS = team_folders.parse_arguments()

# Three unrelated places, with spaces, as paths have.
TEAM = team_folders.TeamFolders(ARGS.work)
PLATFORM, PLUGINS, APPLICATION = TEAM.platform, TEAM.plugins, TEAM.application
RUNTIME = TEAM.runtime
BUILD = os.path.join(ARGS.work, "build")
OUT = os.path.join(ARGS.work, "out")
INSTALL_DIR = r"C:\Program Files\Vembra Notes"


def setUpModule():
    TEAM.lay_out(ARGS)


def configure(build_dir, **inputs):
    return TEAM.configure(ARGS.source, ARGS.toolchain, build_dir, **inputs)


def plugin_libraries():
    return [os.path.basename(dll) for dll in ARGS.plugin]


def bundled_libraries():
    return [os.path.basename(dll) for dll in ARGS.bundled]


RUNTIME_LIBRARY = os.path.basename(ARGS.runtime)
BUNDLING_PLUGIN = os.path.basename(ARGS.bundling_plugin)


class PlatformFolderElsewhere(unittest.TestCase):
    def test_host_builds_from_the_copied_folder_alone(self):
        configured = configure(BUILD)
        self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)
        built = subprocess.run(["cmake", "--build", BUILD, "--target", "vembranotes"],
                               capture_output=True, text=True, timeout=600)
        self.assertEqual(built.returncode, 0, built.stdout[-4000:] + built.stderr[-4000:])
        commands = subprocess.run(["ninja", "-C", BUILD, "-t", "commands", "vembranotes"],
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
        for dll in plugin_libraries():
            library = os.path.splitext(dll)[0]
            self.assertIn(f"their plugins/{library}.lib", commands)
        # The application beside the host, as it runs from the build folder.
        for relative in files_below(APPLICATION):
            self.assertTrue(os.path.isfile(os.path.join(BUILD, "bin", "data", relative)), relative)

    def test_import_libraries_are_the_platform_tools(self):
        libraries = [(os.path.join(PLATFORM, team_folders.ENGINE_LIBRARY),
                      os.path.join(PLATFORM, team_folders.ENGINE_LIBRARY + ".lib"))]
        libraries += [(os.path.join(PLUGINS, dll), os.path.join(PLUGINS, os.path.splitext(dll)[0]
                                                                + ".lib"))
                      for dll in plugin_libraries()]
        for dll, library in libraries:
            with self.subTest(os.path.basename(dll)):
                _, symbols = team_folders.pe_tables.exports(dll)
                self.assertTrue(symbols)
                self.assertEqual(team_folders.short_import_members(library), len(symbols))
        for folder in (PLATFORM, PLUGINS):
            self.assertEqual([n for n in os.listdir(folder) if n.endswith(".a")], [], folder)

    def test_a_missing_or_empty_input_is_a_configure_error_naming_it(self):
        def remove(path):
            if os.path.isdir(path):
                shutil.rmtree(path)
            else:
                os.remove(path)

        def empty(path):
            if os.path.isdir(path):
                shutil.rmtree(path)
                os.makedirs(path)
            else:
                open(path, "w").close()

        plugin = plugin_libraries()[-1]
        # (what, input, file, change, what the error says with the input's folder as {})
        cases = [
            ("wrapper source", PLATFORM, "cpp_client_wrapper/plugin_registrar.cc", remove,
             "{} has no cpp_client_wrapper/plugin_registrar.cc"),
            ("engine's import library", PLATFORM, "flutter_windows.dll.lib", remove,
             "{} has no flutter_windows.dll.lib"),
            ("engine library", PLATFORM, "flutter_windows.dll", remove,
             "{} has no flutter_windows.dll"),
            ("plug-in library", PLUGINS, plugin, remove,
             "plug-in library missing: {}/" + plugin),
            ("plug-in import library", PLUGINS, os.path.splitext(plugin)[0] + ".lib", remove,
             "import library of {}/%s missing" % plugin),
            ("application library", APPLICATION, "app.so", remove, "{} has no app.so"),
            ("empty application library", APPLICATION, "app.so", empty,
             "{} has an empty app.so"),
            ("application assets", APPLICATION, "flutter_assets", remove,
             "{} has no flutter_assets/"),
            ("empty application assets", APPLICATION, "flutter_assets", empty,
             "{} has an empty flutter_assets/"),
        ]
        # One build folder for every case: only the first configure looks at the compiler.
        build_dir = os.path.join(ARGS.work, "incomplete build")
        shutil.rmtree(build_dir, ignore_errors=True)
        for what, complete, relative, change, message in cases:
            with self.subTest(what):
                incomplete = os.path.join(ARGS.work, "incomplete", os.path.basename(complete))
                shutil.rmtree(os.path.dirname(incomplete), ignore_errors=True)
                shutil.copytree(complete, incomplete)
                change(os.path.join(incomplete, relative))
                inputs = {"platform_dir": PLATFORM, "plugin_dir": PLUGINS, "app_dir": APPLICATION}
                inputs[{PLATFORM: "platform_dir", PLUGINS: "plugin_dir",
                        APPLICATION: "app_dir"}[complete]] = incomplete
                configured = configure(build_dir, **inputs)
                self.assertNotEqual(configured.returncode, 0)
                error = " ".join(configured.stderr.split())  # CMake wraps its messages
                self.assertIn(message.format(incomplete), error)
        with self.subTest("no application folder"):
            configured = configure(build_dir, app_dir="")
            self.assertNotEqual(configured.returncode, 0)
            self.assertIn("set VEMBRA_APP_DIR", " ".join(configured.stderr.split()))
        with self.subTest("the team's folders with the stand-ins on"):
            # They would be ignored, and the stand-ins built and released instead.
            configured = configure(build_dir, standins="ON")
            self.assertNotEqual(configured.returncode, 0)
            self.assertIn("VEMBRA_PLUGIN_DIR is set (%s), but VEMBRA_STANDINS is ON" % PLUGINS,
                          " ".join(configured.stderr.split()))


class ReleaseFromFolderElsewhere(package_story.PackageStory):
    """scripts/package.sh with the stand-ins off and the three copies as its inputs."""

    def make_release(self, redist_dir=None):
        """scripts/package.sh's exit code and output (stdout, then stderr)."""
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("VEMBRA_SIGN_", "VEMBRA_RELEASE_URL", "VEMBRA_REDIST_DIR"))}
        env.update(VEMBRA_STANDINS="OFF", VEMBRA_FLUTTER_PLATFORM_DIR=PLATFORM,
                   VEMBRA_PLUGIN_DIR=PLUGINS, VEMBRA_APP_DIR=APPLICATION, BUILD_DIR=BUILD,
                   OUT_DIR=OUT)
        if redist_dir:
            env["VEMBRA_REDIST_DIR"] = redist_dir
        completed = subprocess.run(["bash", os.path.join(ARGS.source, "scripts", "package.sh")],
                                   env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                   text=True, timeout=900)
        return completed.returncode, completed.stdout + completed.stderr

    def expected_files(self):
        """Install path -> the file it must be: the programs of this build, everything else
        from the three copies."""
        inputs = release_inputs.read(os.path.join(BUILD, "packaging", "release_inputs.txt"))
        # What the packages hold besides the programs comes from the copies alone: the same
        # bytes in this build's own folders must not do.
        self.assertEqual(sorted(inputs["platform"]), sorted(
            [os.path.join(PLATFORM, "flutter_windows.dll")]
            + [os.path.join(PLUGINS, dll) for dll in plugin_libraries()]))
        self.assertEqual((inputs["plugin_dir"], inputs["redist_dir"]), (PLUGINS, RUNTIME))
        self.assertEqual(inputs["data"], [os.path.join(APPLICATION, "app.so"),
                                          os.path.join(APPLICATION, "flutter_assets"),
                                          os.path.join(PLATFORM, "icudtl.dat")])
        expected = {"vembranotes.exe": inputs["host_exe"], "vembra_mcp.exe": inputs["bridge_exe"],
                    "flutter_windows.dll": os.path.join(PLATFORM, "flutter_windows.dll"),
                    "data/app.so": os.path.join(APPLICATION, "app.so"),
                    "data/icudtl.dat": os.path.join(PLATFORM, "icudtl.dat")}
        for dll in plugin_libraries() + bundled_libraries():
            expected[dll] = os.path.join(PLUGINS, dll)
        # Of the runtime folder, only what a packaged file imports.
        expected[RUNTIME_LIBRARY] = os.path.join(RUNTIME, RUNTIME_LIBRARY)
        assets = os.path.join(APPLICATION, "flutter_assets")
        for relative in files_below(assets):
            expected["data/flutter_assets/" + relative] = os.path.join(assets, relative)
        return expected

    def test_release_installs_and_runs(self):
        # Without the runtime folder the release stops, naming the runtime library and the
        # plug-in that imports it, and leaves out/ exactly as it was.
        shutil.rmtree(OUT, ignore_errors=True)
        os.makedirs(OUT)
        earlier = os.path.join(OUT, "earlier release.txt")
        with open(earlier, "w") as f:
            f.write("kept")
        code, said = self.make_release()
        self.assertNotEqual(code, 0, said[-4000:])
        self.assertIn("%s, imported by %s" % (RUNTIME_LIBRARY, BUNDLING_PLUGIN), said)
        self.assertIn("VEMBRA_REDIST_DIR", said)
        self.assertEqual(os.listdir(OUT), [os.path.basename(earlier)])
        os.remove(earlier)

        code, said = self.make_release(redist_dir=RUNTIME)
        self.assertEqual(code, 0, said[-4000:])
        self.assertIn("release: unsigned", said)
        self.assertIn("from VEMBRA_REDIST_DIR beside the host: %s\n" % RUNTIME_LIBRARY, said)
        # No stand-in was compiled for it.
        targets = subprocess.run(["ninja", "-C", BUILD, "-t", "targets", "all"],
                                 capture_output=True, text=True, check=True, timeout=60).stdout
        self.assertNotIn("standin", targets)
        self.assertFalse(os.path.exists(os.path.join(BUILD, "standins")))

        names = sorted(os.listdir(OUT))
        self.assertEqual([re.sub(r"\d+\.\d+\.\d+\+\d+", "V", n) for n in names],
                         ["SHA256SUMS", "VembraNotes-V-x64-user.msi", "VembraNotes-V-x64.msi",
                          "VembraNotes-V-x64.zip"])
        checked = subprocess.run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=OUT,
                                 capture_output=True, text=True, timeout=120)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

        expected = self.expected_files()
        [machine] = [os.path.join(OUT, n) for n in names if n.endswith("-x64.msi")]
        [user] = [os.path.join(OUT, n) for n in names if n.endswith("-user.msi")]
        [archive] = [os.path.join(OUT, n) for n in names if n.endswith(".zip")]
        for msi in (machine, user):
            self.assertEqual(set(msi_tables.installed_paths(msi)), set(expected), msi)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual({i.filename for i in z.infolist()},
                             {"Vembra Notes/" + p for p in expected})
            for path, source in expected.items():
                with open(source, "rb") as f:
                    self.assertTrue(z.read("Vembra Notes/" + path) == f.read(), path)

        package = Package(machine)
        code, log = self.msiexec("/i", package, "install")
        self.assertEqual(code, 0, log[-3000:])
        self.assert_files(INSTALL_DIR, expected)
        # As on a clean Windows machine: Wine's own copy of the runtime library is off, so
        # only the one installed beside the host can serve the plug-in.
        self.env["WINEDLLOVERRIDES"] += ";%s=n" % os.path.splitext(RUNTIME_LIBRARY)[0]
        self.run_installed_programs(INSTALL_DIR)


if __name__ == "__main__":
    unittest.main()
