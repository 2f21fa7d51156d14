"""A team's three build inputs, laid out from this build's own: copies of the stand-in platform
folder, of the plug-in libraries with their import libraries, and of the compiled application,
each in a folder of its own below one work folder, with spaces in their paths as paths have."""
import argparse
import os
import shutil
import subprocess
import sys


def parse_arguments():
    """--source DIR --toolchain FILE --platform DIR --plugin DLL IMPORT_LIBRARY ...
    --app-so FILE --app-assets DIR --work DIR; the rest is left to unittest."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--toolchain", required=True)
    parser.add_argument("--platform", required=True)
    parser.add_argument("--plugin", nargs=2, action="append", required=True)
    parser.add_argument("--app-so", required=True)
    parser.add_argument("--app-assets", required=True)
    parser.add_argument("--work", required=True)
    arguments, rest = parser.parse_known_args()
    sys.argv[1:] = rest
    return arguments


class TeamFolders:
    def __init__(self, work):
        self.work = work
        self.platform = os.path.join(work, "sdk", "their platform")
        self.plugins = os.path.join(work, "plugins build", "their plugins")
        self.application = os.path.join(work, "app build", "windows", "their application")

    def lay_out(self, platform, plugins, app_so, app_assets):
        """platform: folder; plugins: (library, import library) pairs; app_so: file;
        app_assets: folder. Whatever the work folder held before is gone."""
        shutil.rmtree(self.work, ignore_errors=True)
        shutil.copytree(platform, self.platform)
        os.makedirs(self.plugins)
        for dll, import_library in plugins:
            shutil.copy2(dll, self.plugins)
            shutil.copy2(import_library, self.plugins)
        os.makedirs(self.application)
        shutil.copy2(app_so, os.path.join(self.application, "app.so"))
        shutil.copytree(app_assets, os.path.join(self.application, "flutter_assets"))

    def configure(self, source, toolchain, build_dir, platform_dir=None, plugin_dir=None,
                  app_dir=None, standins="OFF"):
        """cmake's configure of the source tree with these inputs (or those given instead)."""
        inputs = (self.platform if platform_dir is None else platform_dir,
                  self.plugins if plugin_dir is None else plugin_dir,
                  self.application if app_dir is None else app_dir)
        return subprocess.run(
            ["cmake", "-S", source, "-B", build_dir, "-G", "Ninja",
             f"-DCMAKE_TOOLCHAIN_FILE={toolchain}", "-DCMAKE_BUILD_TYPE=Release",
             f"-DVEMBRA_STANDINS={standins}", f"-DVEMBRA_FLUTTER_PLATFORM_DIR={inputs[0]}",
             f"-DVEMBRA_PLUGIN_DIR={inputs[1]}", f"-DVEMBRA_APP_DIR={inputs[2]}"],
            capture_output=True, text=True, timeout=300)
