#!/usr/bin/env python3
"""Builds the two Windows Installer packages of Vembra Notes with wixl, per machine and per
user, and optionally the portable zip of the same files.

The two programs and the icon come in by path; the platform's files come in as two lists of
paths: those installed beside the programs (the engine library, the plug-in libraries) and those
installed in "data" (the application's app.so and flutter_assets, the platform's icudtl.dat),
each file by its name and each folder with everything below it. A plug-in folder adds every
DLL in it beside the programs, as the platform's tool installs a plug-in's bundled libraries.
Then the import tables of every packaged program and library are followed (library_walk.py):
each import must be packaged, part of Windows, or in the redistributable folder, whose
libraries that are needed go beside the programs too; anything else stops the build. All of
them may come from the build's inputs file instead (release_inputs.py), which is how the build
calls it. Their components are written into a WiX fragment here, since the application's files
differ from build to build.

The same files give the same bytes: every file goes in with one fixed time (--timestamp), the
zip in a fixed order, and each package's summary gets that time and a package code made from
its content instead of wixl's clock and random code.
"""
import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import uuid
import zipfile

import library_walk
import msi_summary
import release_inputs

HERE = os.path.dirname(os.path.abspath(__file__))
PRODUCT_SOURCE = os.path.join(HERE, "vembranotes.wxs")
# Every version of a package kind gets its product code from the kind's namespace and its
# version, so that a rebuild of one version is the same product and each new version a new one.
PRODUCT_CODE_NAMESPACES = {"machine": uuid.UUID("CE7E0C8C-0B3D-43F0-ABBB-5548C51308C9"),
                           "user": uuid.UUID("293A5DCE-02C7-4C80-960F-967B2ABFC482")}
# File names of the packages, after "VembraNotes-<version>-x64".
PACKAGE_SUFFIXES = {"machine": ".msi", "user": "-user.msi"}
VERSION_TEXT = re.compile(r"^(\d+)\.(\d+)\.(\d+)\+(\d+)$")
# The earliest time a zip entry can carry (1980-01-01 00:00:00 UTC): the default file time.
ZIP_EPOCH = 315532800
# The application's folder beside the host.
DATA_FOLDER = "data"


class PackageError(Exception):
    pass


def msi_version(version_text):
    """The package's ProductVersion for a product version "major.minor.patch+build".

    Windows Installer compares only major (< 256), minor (< 256) and a third field (< 65536)
    when it decides between older and newer. The build number rises with every release, so it
    takes the third field: 1.0.1+3035 becomes 1.0.3035, and every later build, whatever its
    patch level, compares as newer."""
    match = VERSION_TEXT.match(version_text)
    if not match:
        raise PackageError("version %r is not major.minor.patch+build" % version_text)
    major, minor, _patch, build = (int(field) for field in match.groups())
    if major > 255 or minor > 255 or build > 65535:
        raise PackageError("version %s does not fit a package version (major and minor at most "
                           "255, build at most 65535)" % version_text)
    return "%d.%d.%d" % (major, minor, build)


def product_code(version_text, scope="machine"):
    return "{%s}" % str(uuid.uuid5(PRODUCT_CODE_NAMESPACES[scope], version_text)).upper()


def package_name(version_text, scope):
    return "VembraNotes-%s-x64%s" % (version_text, PACKAGE_SUFFIXES[scope])


def plugin_folder_libraries(plugin_dir, platform_paths):
    """Every DLL of the plug-in folder, by name, that the platform's list does not hold
    already."""
    if not plugin_dir:
        return []
    if not os.path.isdir(plugin_dir):
        raise PackageError("the plug-in folder is no folder: %s" % plugin_dir)
    listed = {os.path.realpath(path) for path in platform_paths}
    return [os.path.join(plugin_dir, name) for name in sorted(os.listdir(plugin_dir))
            if name.lower().endswith(".dll")
            and os.path.realpath(os.path.join(plugin_dir, name)) not in listed]


def payload(host_exe, bridge_exe, platform_paths, data_paths=(), plugin_dir=""):
    """(relative install path, source path) of every file the package installs, in order,
    before the walk adds the redistributable libraries."""
    files = [("vembranotes.exe", host_exe), ("vembra_mcp.exe", bridge_exe)]
    platform_paths = list(platform_paths) + plugin_folder_libraries(plugin_dir, platform_paths)
    for install_dir, paths in (("", platform_paths), (DATA_FOLDER, data_paths)):
        for path in paths:
            if os.path.isdir(path):
                base = os.path.join(install_dir, os.path.basename(os.path.normpath(path)))
                for folder, subfolders, names in os.walk(path):
                    subfolders.sort()
                    for name in sorted(names):
                        source = os.path.join(folder, name)
                        files.append((os.path.join(base, os.path.relpath(source, path)), source))
            elif os.path.isfile(path):
                files.append((os.path.join(install_dir, os.path.basename(path)), path))
            else:
                raise PackageError("no such file or folder: %s" % path)
    return files


def check_names(files):
    seen = set()
    for relative, _ in files:
        key = relative.lower()   # Windows file names ignore case
        if key in seen:
            raise PackageError("two files would be installed as %s" % relative)
        seen.add(key)


def _id(prefix, relative):
    """A WiX identifier (at most 72 characters) that stays the same for the same path."""
    digest = hashlib.sha1(relative.replace(os.sep, "/").lower().encode("utf-8")).hexdigest()
    return "%s_%s" % (prefix, digest[:32])


def _source(path):
    """A source path as wixl takes it: relative to the folder it runs in, which is the root
    (this version of wixl cannot open an absolute Source path)."""
    return os.path.relpath(os.path.abspath(path), os.sep)


def _xml(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def platform_fragment(files):
    """A WiX fragment with one component per platform file, below INSTALLDIR, in the component
    group PlatformFiles. The two programs are in the product's own source."""
    tree = {}   # folder name -> subtree; files under the key None
    for relative, source in files[2:]:
        node = tree
        *folders, name = relative.split(os.sep)
        for folder in folders:
            node = node.setdefault(folder, {})
        node.setdefault(None, []).append((relative, name, source))

    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">', "  <Fragment>",
             '    <DirectoryRef Id="INSTALLDIR">']
    components = []

    def emit(node, path, indent):
        for relative, name, source in node.get(None, []):
            component = _id("c", relative)
            components.append(component)
            lines.append('%s<Component Id="%s" Guid="*" Win64="yes">' % (indent, component))
            lines.append('%s  <File Id="%s" Name="%s" Source="%s" KeyPath="yes"/>'
                         % (indent, _id("f", relative), _xml(name), _xml(_source(source))))
            lines.append("%s</Component>" % indent)
        for folder in sorted(k for k in node if k is not None):
            sub = os.path.join(path, folder)
            lines.append('%s<Directory Id="%s" Name="%s">' % (indent, _id("d", sub), _xml(folder)))
            emit(node[folder], sub, indent + "  ")
            lines.append("%s</Directory>" % indent)

    emit(tree, "", "      ")
    lines += ["    </DirectoryRef>", '    <ComponentGroup Id="PlatformFiles">']
    lines += ['      <ComponentRef Id="%s"/>' % c for c in components]
    lines += ["    </ComponentGroup>", "  </Fragment>", "</Wix>", ""]
    return "\n".join(lines)


def zip_time(seconds):
    """A zip entry's date and time for a Unix time, in UTC; zip times go in steps of 2 s."""
    return time.gmtime(seconds // 2 * 2)[:6]


def write_zip(path, folder_name, files, seconds):
    """The portable zip: the same files in one folder, in the payload's order, each with the
    same time and the same plain permissions, so that the same files give the same bytes."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for relative, source in files:
            entry = zipfile.ZipInfo(folder_name + "/" + relative.replace(os.sep, "/"),
                                    zip_time(seconds))
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 3
            entry.external_attr = 0o100644 << 16
            with open(source, "rb") as f:
                archive.writestr(entry, f.read())


def stage(files, folder, seconds):
    """Copies of the payload's files with one modification time: wixl puts each file's time
    into the package's cabinet."""
    staged = []
    for index, (relative, source) in enumerate(files):
        # One folder per file keeps the names, which the cabinet also holds.
        copy = os.path.join(folder, str(index), os.path.basename(source))
        os.makedirs(os.path.dirname(copy))
        shutil.copyfile(source, copy)
        os.utime(copy, (seconds, seconds))
        staged.append((relative, copy))
    return staged


def run_wixl(wixl, scope, version_text, files, icon, work, output):
    """One package of the staged files, with its summary settled."""
    fragment = os.path.join(work, "platform_files.wxs")
    with open(fragment, "w", encoding="utf-8") as f:
        f.write(platform_fragment(files))
    partial = os.path.join(work, os.path.basename(output))
    command = [wixl, "-a", "x64", "-o", partial,
               "-D", "Scope=" + scope,
               "-D", "ProductCode=" + product_code(version_text, scope),
               "-D", "ProductVersion=" + msi_version(version_text),
               "-D", "VersionText=" + version_text,
               "-D", "HostExe=" + _source(files[0][1]),
               "-D", "BridgeExe=" + _source(files[1][1]),
               "-D", "IconFile=" + _source(icon),
               PRODUCT_SOURCE, fragment]
    completed = subprocess.run(command, capture_output=True, text=True, cwd=os.sep)
    if completed.returncode != 0 or not os.path.isfile(partial):
        raise PackageError("wixl failed (%d):\n%s%s" % (completed.returncode, completed.stdout,
                                                        completed.stderr))
    return partial


def write_depfile(path, output, inputs):
    def escape(p):
        return os.path.abspath(p).replace("\\", "\\\\").replace(" ", "\\ ").replace("$", "$$")
    with open(path, "w", encoding="utf-8") as f:
        f.write("%s: %s\n" % (escape(output), " ".join(escape(p) for p in inputs)))


def complete_payload(host_exe, bridge_exe, platform, data=(), plugin_dir="", redist_dir="",
                     log=None):
    """The payload with the redistributable libraries that its imports need; the walk's
    summary goes to log."""
    files = payload(host_exe, bridge_exe, platform, data, plugin_dir)
    check_names(files)
    try:
        found = library_walk.walk(files, redist_dir)
    except library_walk.MissingLibrary as error:
        raise PackageError(str(error)) from None
    files += found.app_local
    check_names(files)
    if log:
        log(found.summary())
    return files


def build(version, host_exe, bridge_exe, icon, platform, output_dir, wixl="wixl", with_zip=False,
          timestamp=ZIP_EPOCH, depfile=None, data=(), plugin_dir="", redist_dir="", log=None):
    """Writes both packages (and the zip) of version `version` to the output folder; returns
    their paths, the number of files in each and the packages' version."""
    files = complete_payload(host_exe, bridge_exe, platform, data, plugin_dir, redist_dir, log)
    package_version = msi_version(version)
    seconds = max(timestamp, ZIP_EPOCH)   # neither zip nor cabinet goes earlier
    os.makedirs(output_dir, exist_ok=True)
    outputs = []
    with tempfile.TemporaryDirectory(prefix="vembra-package-") as work:
        staged = stage(files, os.path.join(work, "files"), seconds)
        built = []
        for scope in PACKAGE_SUFFIXES:
            partial = run_wixl(wixl, scope, version, staged, icon, work,
                               package_name(version, scope))
            msi_summary.settle(partial, seconds)
            built.append(partial)
        if with_zip:
            archive = os.path.join(work, "VembraNotes-%s-x64.zip" % version)
            write_zip(archive, "Vembra Notes", staged, seconds)
            built.append(archive)
        # Into the output folder only once everything is built.
        for partial in built:
            output = os.path.join(output_dir, os.path.basename(partial))
            shutil.move(partial, output + ".partial")
            os.replace(output + ".partial", output)
            outputs.append(output)
    if depfile:
        write_depfile(depfile, outputs[0], [source for _, source in files]
                      + [icon, PRODUCT_SOURCE, __file__, msi_summary.__file__])
    return outputs, len(files), package_version


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--inputs", help="the build's inputs file: everything below but the "
                        "output, from the build; the options given here take precedence")
    parser.add_argument("--version", help="product version, major.minor.patch+build")
    parser.add_argument("--host-exe")
    parser.add_argument("--bridge-exe")
    parser.add_argument("--icon", help="the host's icon file")
    parser.add_argument("--platform", action="append", default=[],
                        help="a platform file or folder installed beside the programs (repeat)")
    parser.add_argument("--data", action="append", default=[],
                        help="a file or folder installed in data\\ beside the programs (repeat)")
    parser.add_argument("--plugin-dir", default="",
                        help="the plug-in folder: every DLL in it goes beside the programs")
    parser.add_argument("--redist-dir", default="",
                        help="the platform compiler's redistributable runtime libraries: those "
                        "that the imports need go beside the programs")
    parser.add_argument("--output-dir", required=True)
    parser.add_argument("--zip", dest="with_zip", action="store_true",
                        help="also write the portable zip")
    parser.add_argument("--timestamp", type=int, default=ZIP_EPOCH,
                        help="the time (Unix seconds) that every file and package carries")
    parser.add_argument("--wixl")
    parser.add_argument("--depfile", help="a depfile naming every input, for the build")
    settings = vars(parser.parse_args(argv))
    try:
        inputs_path = settings.pop("inputs")
        if inputs_path:
            inputs = release_inputs.read(inputs_path)
            for name in ("version", "host_exe", "bridge_exe", "icon", "wixl", "plugin_dir",
                         "redist_dir"):
                settings[name] = settings[name] or inputs[name]
            for name in release_inputs.LISTS:
                settings[name] = inputs[name] + settings[name]
        settings["wixl"] = settings["wixl"] or "wixl"
        missing = ["--" + name.replace("_", "-") for name in ("version", "host_exe", "bridge_exe",
                                                             "icon") if not settings[name]]
        if missing:
            parser.error("give --inputs, or %s" % ", ".join(missing))
        outputs, count, version = build(
            **settings, log=lambda summary: print("build_package: " + summary))
    except (PackageError, release_inputs.InputsError, msi_summary.SummaryError,
            OSError) as error:
        print("build_package: %s" % error, file=sys.stderr)
        return 1
    for output in outputs:
        print("build_package: %s (%d files, package version %s)" % (output, count, version))
    return 0


if __name__ == "__main__":
    sys.exit(main())
