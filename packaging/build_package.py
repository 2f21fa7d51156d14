#!/usr/bin/env python3
"""Builds the Windows Installer package of Vembra Notes with wixl, and optionally the portable
zip of the same files.

The two programs and the icon come in by path; the platform's files (the engine library, the
plug-in libraries and the application's "data" folder) come in as a list of paths, each file
installed beside the programs and each folder with everything below it. Their components are
written into a WiX fragment here, since the application's files differ from build to build.
"""
import argparse
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import uuid
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
PRODUCT_SOURCE = os.path.join(HERE, "vembranotes.wxs")
# Every version of the package gets its product code from this namespace and its version, so
# that a rebuild of one version is the same product and each new version a new one.
PRODUCT_CODE_NAMESPACE = uuid.UUID("CE7E0C8C-0B3D-43F0-ABBB-5548C51308C9")
VERSION_TEXT = re.compile(r"^(\d+)\.(\d+)\.(\d+)\+(\d+)$")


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


def product_code(version_text):
    return "{%s}" % str(uuid.uuid5(PRODUCT_CODE_NAMESPACE, version_text)).upper()


def payload(host_exe, bridge_exe, platform_paths):
    """(relative install path, source path) of every file the package installs, in order."""
    files = [("vembranotes.exe", host_exe), ("vembra_mcp.exe", bridge_exe)]
    for path in platform_paths:
        if os.path.isdir(path):
            base = os.path.basename(os.path.normpath(path))
            for folder, subfolders, names in os.walk(path):
                subfolders.sort()
                for name in sorted(names):
                    source = os.path.join(folder, name)
                    files.append((os.path.join(base, os.path.relpath(source, path)), source))
        elif os.path.isfile(path):
            files.append((os.path.basename(path), path))
        else:
            raise PackageError("no such file or folder: %s" % path)
    seen = set()
    for relative, _ in files:
        key = relative.lower()   # Windows file names ignore case
        if key in seen:
            raise PackageError("two files would be installed as %s" % relative)
        seen.add(key)
    return files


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


def write_zip(path, folder_name, files):
    """The portable zip: the same files in one folder."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for relative, source in files:
            archive.write(source, folder_name + "/" + relative.replace(os.sep, "/"))


def write_depfile(path, output, inputs):
    def escape(p):
        return os.path.abspath(p).replace("\\", "\\\\").replace(" ", "\\ ").replace("$", "$$")
    with open(path, "w", encoding="utf-8") as f:
        f.write("%s: %s\n" % (escape(output), " ".join(escape(p) for p in inputs)))


def build(options):
    files = payload(options.host_exe, options.bridge_exe, options.platform)
    version = msi_version(options.version)
    os.makedirs(options.output_dir, exist_ok=True)
    name = "VembraNotes-%s-x64" % options.version
    msi = os.path.join(options.output_dir, name + ".msi")
    with tempfile.TemporaryDirectory(prefix="vembra-package-") as work:
        fragment = os.path.join(work, "platform_files.wxs")
        with open(fragment, "w", encoding="utf-8") as f:
            f.write(platform_fragment(files))
        partial = os.path.join(work, name + ".msi")
        command = [options.wixl, "-a", "x64", "-o", partial,
                   "-D", "ProductCode=" + product_code(options.version),
                   "-D", "ProductVersion=" + version,
                   "-D", "VersionText=" + options.version,
                   "-D", "HostExe=" + _source(options.host_exe),
                   "-D", "BridgeExe=" + _source(options.bridge_exe),
                   "-D", "IconFile=" + _source(options.icon),
                   PRODUCT_SOURCE, fragment]
        completed = subprocess.run(command, capture_output=True, text=True, cwd=os.sep)
        if completed.returncode != 0 or not os.path.isfile(partial):
            raise PackageError("wixl failed (%d):\n%s%s" % (completed.returncode, completed.stdout,
                                                            completed.stderr))
        os.replace(partial, msi)
    outputs = [msi]
    if options.zip:
        archive = os.path.join(options.output_dir, name + ".zip")
        write_zip(archive + ".partial", "Vembra Notes", files)
        os.replace(archive + ".partial", archive)
        outputs.append(archive)
    if options.depfile:
        write_depfile(options.depfile, msi,
                      [source for _, source in files] + [options.icon, PRODUCT_SOURCE, __file__])
    return outputs, len(files), version


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--version", required=True, help="product version, major.minor.patch+build")
    parser.add_argument("--host-exe", required=True)
    parser.add_argument("--bridge-exe", required=True)
    parser.add_argument("--icon", required=True, help="the host's icon file")
    parser.add_argument("--platform", action="append", default=[],
                        help="a platform file or folder installed beside the programs (repeat)")
    parser.add_argument("--output-dir", required=True)
    parser.add_argument("--zip", action="store_true", help="also write the portable zip")
    parser.add_argument("--wixl", default="wixl")
    parser.add_argument("--depfile", help="a depfile naming every input, for the build")
    options = parser.parse_args(argv)
    try:
        outputs, count, version = build(options)
    except (PackageError, OSError) as error:
        print("build_package: %s" % error, file=sys.stderr)
        return 1
    for output in outputs:
        print("build_package: %s (%d files, package version %s)" % (output, count, version))
    return 0


if __name__ == "__main__":
    sys.exit(main())
