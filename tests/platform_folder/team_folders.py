"""A team's three build inputs, laid out from this build's own: copies of the stand-in platform
folder, of the plug-in libraries, and of the compiled application, each in a folder of its own
below one work folder, with spaces in their paths as paths have; and a fourth folder, the
platform compiler's redistributable runtime.

As the platform's tool hands them over:
  - every import library (the engine's and each plug-in's) is made from its DLL's export table
    with llvm-dlltool, short import members as the platform's own linker writes them; no mingw
    import library is left;
  - the plug-in folder also holds the libraries that a plug-in bundles: its printing plug-in
    imports bundled_pdf.dll, imports the runtime's vcruntime140_1.dll (which lies only in the
    runtime folder, beside a runtime library that nothing needs) and loads bundled_helper.dll
    at run time."""
import argparse
import os
import shutil
import subprocess
import sys

import pe_tables

ENGINE_LIBRARY = "flutter_windows.dll"
# A runtime library in the runtime folder that no packaged file imports: it must stay out.
UNNEEDED_RUNTIME_LIBRARY = "msvcp140.dll"


def parse_arguments():
    """--source DIR --toolchain FILE --platform DIR --plugin DLL ... --bundling-plugin DLL
    --bundled DLL ... --runtime DLL --dlltool PROGRAM --app-so FILE --app-assets DIR --work DIR;
    the rest is left to unittest."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--toolchain", required=True)
    parser.add_argument("--platform", required=True)
    parser.add_argument("--plugin", action="append", required=True)
    parser.add_argument("--bundling-plugin", required=True,
                        help="a plug-in that bundles libraries, in place of ours of its name")
    parser.add_argument("--bundled", action="append", required=True,
                        help="a library that it bundles, beside it in the plug-in folder")
    parser.add_argument("--runtime", required=True,
                        help="the runtime library it imports, in the runtime folder only")
    parser.add_argument("--dlltool", required=True, help="llvm-dlltool")
    parser.add_argument("--app-so", required=True)
    parser.add_argument("--app-assets", required=True)
    parser.add_argument("--work", required=True)
    arguments, rest = parser.parse_known_args()
    sys.argv[1:] = rest
    return arguments


def make_import_library(dlltool, dll, library, definitions_dir):
    """An import library of dll, as the platform's tool writes one: from its export table, with
    llvm-dlltool's short import members."""
    own_name, symbols = pe_tables.exports(dll)
    definitions = os.path.join(definitions_dir, os.path.basename(dll) + ".def")
    with open(definitions, "w", encoding="ascii") as f:
        f.write('LIBRARY "%s"\nEXPORTS\n' % (own_name or os.path.basename(dll)))
        for name, is_data in symbols:
            f.write("  %s%s\n" % (name, " DATA" if is_data else ""))
    subprocess.run([dlltool, "-m", "i386:x86-64", "-d", definitions, "-l", library], check=True,
                   capture_output=True, timeout=60)


def short_import_members(library):
    """The number of an archive's members that are short import objects (the format that the
    platform's linker writes for each exported name; a mingw import library has none)."""
    with open(library, "rb") as f:
        data = f.read()
    assert data[:8] == b"!<arch>\n", library
    count, at = 0, 8
    while at + 60 <= len(data):
        size = int(data[at + 48:at + 58].decode("ascii").strip())
        body = data[at + 60:at + 60 + size]
        count += body[:4] == b"\0\0\xff\xff"
        at += 60 + size + (size & 1)
    return count


class TeamFolders:
    def __init__(self, work):
        self.work = work
        self.platform = os.path.join(work, "sdk", "their platform")
        self.plugins = os.path.join(work, "plugins build", "their plugins")
        self.application = os.path.join(work, "app build", "windows", "their application")
        self.runtime = os.path.join(work, "redist", "their runtime")
        self.definitions = os.path.join(work, "export definitions")

    def lay_out(self, arguments):
        """The folders from the parsed arguments. Whatever the work folder held before is
        gone."""
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.definitions)
        shutil.copytree(arguments.platform, self.platform)
        for name in os.listdir(self.platform):
            if name.endswith((".lib", ".dll.a")):
                os.remove(os.path.join(self.platform, name))
        make_import_library(arguments.dlltool, os.path.join(self.platform, ENGINE_LIBRARY),
                            os.path.join(self.platform, ENGINE_LIBRARY + ".lib"), self.definitions)
        os.makedirs(self.plugins)
        replaced = os.path.basename(arguments.bundling_plugin)
        for dll in arguments.plugin:
            source = arguments.bundling_plugin if os.path.basename(dll) == replaced else dll
            shutil.copy2(source, os.path.join(self.plugins, os.path.basename(dll)))
            make_import_library(arguments.dlltool, source, os.path.join(
                self.plugins, os.path.splitext(os.path.basename(dll))[0] + ".lib"), self.definitions)
        for dll in arguments.bundled:
            shutil.copy2(dll, self.plugins)
        os.makedirs(self.runtime)
        shutil.copy2(arguments.runtime, self.runtime)
        shutil.copy2(arguments.runtime, os.path.join(self.runtime, UNNEEDED_RUNTIME_LIBRARY))
        os.makedirs(self.application)
        shutil.copy2(arguments.app_so, os.path.join(self.application, "app.so"))
        shutil.copytree(arguments.app_assets, os.path.join(self.application, "flutter_assets"))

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
