"""The Windows Package Manager's manifests of a release, in its published format 1.10.0: the
version, installer and default-locale manifests of Pellumar.VembraNotes, for the folder (an
https URL) the release will be published under.

Every value comes from the released packages themselves: product and upgrade codes, version,
name, publisher, description and licence from each package's Property table (read with
msiinfo), the sums from the packages' bytes as released, that is after signing.
"""
import hashlib
import os
import re
import subprocess
import urllib.parse

IDENTIFIER = "Pellumar.VembraNotes"
MANIFEST_VERSION = "1.10.0"
LOCALE = "en-US"
FOLDER = "winget"
# The three manifests of one version, by manifest type, as the package manager's repository
# names them.
FILE_NAMES = {"version": IDENTIFIER + ".yaml",
              "installer": IDENTIFIER + ".installer.yaml",
              "defaultLocale": "%s.locale.%s.yaml" % (IDENTIFIER, LOCALE)}
SCHEMA = "https://aka.ms/winget-manifest.%s.%s.schema.json"
# Where each package states what the default locale gives.
LOCALE_PROPERTIES = (("Publisher", "Manufacturer"), ("PackageName", "ProductName"),
                     ("License", "ProductLicense"), ("ShortDescription", "ARPCOMMENTS"))


class ManifestError(Exception):
    pass


def folder_url(text):
    """The release folder's URL with one "/" at its end. Only https: the package manager
    downloads and installs what the URL serves, so it must come over a verified channel."""
    if any(c.isspace() or ord(c) < 0x20 or c in "\"'<>\\" for c in text):
        raise ManifestError("VEMBRA_RELEASE_URL %r holds a character that a URL cannot" % text)
    parts = urllib.parse.urlsplit(text)
    if parts.scheme != "https" or not parts.hostname:
        raise ManifestError("VEMBRA_RELEASE_URL %r is not an https URL (https://host/folder/)"
                            % text)
    if parts.username is not None or parts.password is not None:
        raise ManifestError("VEMBRA_RELEASE_URL holds a user name or password, which the "
                            "manifests would publish")
    if parts.query or parts.fragment or text.endswith(("?", "#")):
        raise ManifestError("VEMBRA_RELEASE_URL %r has a query or a fragment: give the folder "
                            "alone" % text)
    return text if text.endswith("/") else text + "/"


def installer_url(folder, file_name):
    """A file of the release folder, its name encoded (the "+" of the version becomes %2B)."""
    return folder + urllib.parse.quote(file_name, safe="")


def package_version(version_text):
    """The package manager's version for "major.minor.patch+build": major.minor.patch.build,
    which it compares field by field."""
    match = re.fullmatch(r"(\d+)\.(\d+)\.(\d+)\+(\d+)", version_text)
    if not match:
        raise ManifestError("version %r is not major.minor.patch+build" % version_text)
    return ".".join(match.groups())


def msi_properties(msi, msiinfo="msiinfo"):
    """A package's Property table, read with msiinfo."""
    try:
        exported = subprocess.run([msiinfo, "export", msi, "Property"], check=True,
                                  capture_output=True, text=True, timeout=60).stdout
    except subprocess.CalledProcessError as error:
        raise ManifestError("msiinfo cannot read the Property table of %s: %s"
                            % (msi, error.stderr.strip())) from None
    rows = exported.replace("\r\n", "\n").split("\n")[3:]   # names, types, table and keys
    return dict(row.split("\t", 1) for row in rows if row)


# YAML, for the plain shape of these manifests: mappings, lists of mappings and one-line text.

_PLAIN = re.compile(r"[A-Za-z0-9](?:[A-Za-z0-9 ._/+%()=:-]*[A-Za-z0-9._/+%()=-])?")
# What a YAML reader would take for something other than text (YAML 1.1 and 1.2 alike).
_NOT_TEXT = re.compile(r"(?i:y|n|yes|no|on|off|true|false|null)"
                       r"|[-+]?[0-9_]+(?:\.[0-9_]*)?(?:[eE][-+]?[0-9]+)?|[0-9_]+(?::[0-9_]+)+"
                       r"|0[xob][0-9a-fA-F_]+|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}(?:[Tt ].*)?")


def scalar(value):
    """One line of text as a YAML scalar: plain where no reader can mistake it, else single
    quoted."""
    if any(ord(c) < 0x20 or c == "\x7f" for c in value):
        raise ManifestError("a manifest value holds a control character: %r" % value)
    if _PLAIN.fullmatch(value) and ": " not in value and not _NOT_TEXT.fullmatch(value):
        return value
    return "'%s'" % value.replace("'", "''")


def _emit(fields, indent, lines, first_prefix=None):
    for index, (key, value) in enumerate(fields):
        prefix = first_prefix if index == 0 and first_prefix is not None else " " * indent
        if isinstance(value, list):
            lines.append("%s%s:" % (prefix, key))
            for item in value:
                _emit(item, indent + 2, lines, " " * indent + "- ")
        else:
            lines.append("%s%s: %s" % (prefix, key, scalar(value)))


def document(manifest_type, fields):
    """One manifest: its schema line, its fields (pairs; a list value is a list of mappings),
    then its type and format version."""
    lines = ["# yaml-language-server: $schema=" + SCHEMA % (manifest_type, MANIFEST_VERSION), ""]
    _emit(list(fields) + [("ManifestType", manifest_type),
                          ("ManifestVersion", MANIFEST_VERSION)], 0, lines)
    return "\n".join(lines) + "\n"


def manifests(version_text, packages, folder, msiinfo="msiinfo"):
    """The three manifests as {file name: text}, for the packages {scope: path} of version
    version_text published in the folder URL `folder`."""
    version = package_version(version_text)
    head = [("PackageIdentifier", IDENTIFIER), ("PackageVersion", version)]
    installers, stated = [], {}
    for scope, path in packages.items():
        properties = msi_properties(path, msiinfo)
        missing = [name for name in ("ProductCode", "UpgradeCode", "ProductVersion")
                   + tuple(p for _, p in LOCALE_PROPERTIES) if not properties.get(name)]
        if missing:
            raise ManifestError("%s states no %s" % (path, ", ".join(missing)))
        for field, name in LOCALE_PROPERTIES:
            if stated.setdefault(field, properties[name]) != properties[name]:
                raise ManifestError("the packages differ in their %s: %r and %r"
                                    % (name, stated[field], properties[name]))
        with open(path, "rb") as package:
            digest = hashlib.file_digest(package, "sha256").hexdigest().upper()
        installers.append([
            ("Architecture", "x64"), ("InstallerType", "msi"), ("Scope", scope),
            ("InstallerUrl", installer_url(folder, os.path.basename(path))),
            ("InstallerSha256", digest),
            ("ProductCode", properties["ProductCode"]),
            ("AppsAndFeaturesEntries", [[
                ("DisplayName", properties["ProductName"]),
                ("Publisher", properties["Manufacturer"]),
                # Apps & features shows the package's version, not the package manager's.
                ("DisplayVersion", properties["ProductVersion"]),
                ("ProductCode", properties["ProductCode"]),
                ("UpgradeCode", properties["UpgradeCode"])]])])
    return {
        FILE_NAMES["version"]: document("version", head + [("DefaultLocale", LOCALE)]),
        FILE_NAMES["installer"]: document("installer", head + [("Installers", installers)]),
        FILE_NAMES["defaultLocale"]: document(
            "defaultLocale", head + [("PackageLocale", LOCALE)]
            + [(field, stated[field]) for field, _ in LOCALE_PROPERTIES]),
    }


def write(output_dir, version_text, packages, folder, msiinfo="msiinfo"):
    """Writes the manifests into output_dir/winget/; returns their paths relative to
    output_dir."""
    os.makedirs(os.path.join(output_dir, FOLDER), exist_ok=True)
    written = []
    for name, text in manifests(version_text, packages, folder, msiinfo).items():
        relative = FOLDER + "/" + name
        with open(os.path.join(output_dir, relative), "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        written.append(relative)
    return written
