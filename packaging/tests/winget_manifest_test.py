"""The Windows Package Manager's manifests: how the writer spells URLs and text, and the
manifests of the signed release (the signing test's), read back with a YAML parser: their
format, every field the format requires, and each value against its package (codes, version,
name, publisher, description and licence from the package's Property table, read with msiinfo;
sums from the released files).

Environment (set by ctest): SIGNED_RELEASE (the signing test's folder: out/ holds the signed
release, made with VEMBRA_RELEASE_URL=RELEASE_FOLDER_URL), RELEASE_FOLDER_URL, PACKAGE_MSI (the
build's own, unsigned, per-machine package).
"""
import glob
import hashlib
import os
import re
import unittest
import urllib.parse

import yaml

import msi_tables
import winget_manifest

IDENTIFIER_PATTERN = re.compile(r'[^.\s\\/:*?"<>|\x01-\x1f]{1,32}(\.[^.\s\\/:*?"<>|\x01-\x1f]{1,32}){1,7}')
GUID_IN_BRACES = re.compile(r"\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}")
# What the format requires of each manifest, beyond PackageIdentifier, PackageVersion,
# ManifestType and ManifestVersion; and what it requires of each installer.
REQUIRED = {"version": {"DefaultLocale"},
            "installer": {"Installers"},
            "defaultLocale": {"PackageLocale", "Publisher", "PackageName", "License",
                              "ShortDescription"}}
INSTALLER_FIELDS = {"Architecture", "InstallerType", "Scope", "InstallerUrl", "InstallerSha256",
                    "ProductCode", "AppsAndFeaturesEntries"}
# The format's length limits of the default locale's texts.
TEXT_LENGTHS = {"Publisher": (2, 256), "PackageName": (2, 256), "License": (3, 512),
                "ShortDescription": (3, 256)}


class StrictLoader(yaml.SafeLoader):
    """YAML as the manifests may use it: a key at most once in each mapping."""


def _unique_mapping(loader, node):
    seen = set()
    for key_node, _ in node.value:
        key = loader.construct_object(key_node)
        if key in seen:
            raise yaml.constructor.ConstructorError(None, None, "key %r twice" % key,
                                                    key_node.start_mark)
        seen.add(key)
    return loader.construct_mapping(node)


StrictLoader.add_constructor(yaml.resolver.BaseResolver.DEFAULT_MAPPING_TAG, _unique_mapping)


def parse(text):
    return yaml.load(text, Loader=StrictLoader)


def leaves(value, path=""):
    """(path, value) of every scalar below a parsed manifest."""
    if isinstance(value, dict):
        for key, item in value.items():
            yield from leaves(item, path + "/" + str(key))
    elif isinstance(value, list):
        for index, item in enumerate(value):
            yield from leaves(item, "%s[%d]" % (path, index))
    else:
        yield path, value


class Spelling(unittest.TestCase):
    def test_release_folder_is_https_alone(self):
        accepted = {"https://downloads.example.com/vembra/": "https://downloads.example.com/vembra/",
                    "https://downloads.example.com/vembra": "https://downloads.example.com/vembra/",
                    "https://example.com:8443/a/b%20c": "https://example.com:8443/a/b%20c/",
                    "https://example.com": "https://example.com/"}
        for text, folder in accepted.items():
            with self.subTest(text):
                self.assertEqual(winget_manifest.folder_url(text), folder)
        refused = ["http://downloads.example.com/vembra/", "ftp://example.com/", "HTTPS//x/",
                   "https:///vembra/", "file:///srv/vembra/", "downloads.example.com/vembra/",
                   "https://user:secret@example.com/vembra/", "https://user@example.com/",
                   "https://example.com/vembra/?token=1", "https://example.com/vembra/#top",
                   "https://example.com/vembra/?", "https://example.com/vem bra/",
                   "https://example.com/vembra/\n", "https://example.com/\"x\"/",
                   "https://example.com/a\\b/", ""]
        for text in refused:
            with self.subTest(text):
                with self.assertRaises(winget_manifest.ManifestError):
                    winget_manifest.folder_url(text)

    def test_file_names_are_encoded_in_the_url(self):
        cases = {"VembraNotes-1.0.1+3035-x64.msi": "VembraNotes-1.0.1%2B3035-x64.msi",
                 "Vembra Notes.msi": "Vembra%20Notes.msi", "a/b#c?.msi": "a%2Fb%23c%3F.msi"}
        for name, encoded in cases.items():
            with self.subTest(name):
                self.assertEqual(winget_manifest.installer_url("https://x.example/r/", name),
                                 "https://x.example/r/" + encoded)

    def test_every_text_reads_back_as_itself(self):
        texts = ["Vembra Notes", "Pellumar LLC", "1.0.1.3035", "1.0.3035", "1.10.0", "1.0", "10",
                 "007", "1E5", "1e-5", "0x1F", "0o17", "1_000", "1:20", ".5", "2024-01-02",
                 "2024-01-02T10:00:00", "yes", "No", "on", "OFF", "y", "n", "true", "Null", "~",
                 "", " leading", "trailing ", "{05407D63-36DE-4859-9B7F-E0EB341BC48E}",
                 "a: b", "a:", "a #b", "#a", "it's", "-x", "- x", "? x", "@x", "*x", "&x", "!x",
                 "|x", ">x", "%x", "[x]", "a, b", "'quoted'", '"quoted"', "x" * 300,
                 "https://downloads.example.com/r/VembraNotes-1.0.1%2B3035-x64.msi",
                 "Desktop note-taking application with an MCP bridge for AI agents",
                 "\u00dcber caf\u00e9"]
        for text in texts:
            with self.subTest(text):
                line = "key: " + winget_manifest.scalar(text)
                self.assertEqual(parse(line), {"key": text}, line)

    def test_a_control_character_is_refused(self):
        for text in ("a\nb", "a\tb", "\x00"):
            with self.subTest(repr(text)), self.assertRaises(winget_manifest.ManifestError):
                winget_manifest.scalar(text)

    def test_package_version_compares_field_by_field(self):
        self.assertEqual(winget_manifest.package_version("1.0.1+3035"), "1.0.1.3035")
        for text in ("1.0.1", "1.0.1.3035", "v1.0.1+3035", "1.0.1+"):
            with self.subTest(text), self.assertRaises(winget_manifest.ManifestError):
                winget_manifest.package_version(text)


class ReleasedManifests(unittest.TestCase):
    """The manifests of the signing test's release, against its packages."""

    @classmethod
    def setUpClass(cls):
        cls.out = os.path.join(os.environ["SIGNED_RELEASE"], "out")
        cls.texts, cls.manifests = {}, {}
        for path in sorted(glob.glob(os.path.join(cls.out, "winget", "*"))):
            with open(path, encoding="utf-8") as f:
                text = f.read()
            cls.texts[os.path.basename(path)] = text
            cls.manifests[os.path.basename(path)] = parse(text)
        [cls.machine_msi] = glob.glob(os.path.join(cls.out, "VembraNotes-*-x64.msi"))
        [cls.user_msi] = glob.glob(os.path.join(cls.out, "VembraNotes-*-x64-user.msi"))
        cls.version_text = re.search(r"VembraNotes-(.+)-x64\.msi$", cls.machine_msi).group(1)

    def by_type(self):
        return {m["ManifestType"]: m for m in self.manifests.values()}

    def properties(self, msi):
        return {row["Property"]: row["Value"] for row in msi_tables.table(msi, "Property")}

    def test_three_manifests_of_format_1_10_0_with_every_required_field(self):
        self.assertEqual(sorted(self.manifests), ["Pellumar.VembraNotes.installer.yaml",
                                                  "Pellumar.VembraNotes.locale.en-US.yaml",
                                                  "Pellumar.VembraNotes.yaml"])
        self.assertEqual(sorted(self.by_type()), ["defaultLocale", "installer", "version"])
        for name, manifest in self.manifests.items():
            kind = manifest["ManifestType"]
            with self.subTest(name):
                self.assertEqual(self.texts[name].splitlines()[0],
                                 "# yaml-language-server: $schema=https://aka.ms/winget-manifest."
                                 "%s.1.10.0.schema.json" % kind)
                self.assertNotIn("\t", self.texts[name])
                self.assertEqual(manifest["ManifestVersion"], "1.10.0")
                self.assertEqual(manifest["PackageIdentifier"], "Pellumar.VembraNotes")
                self.assertRegex(manifest["PackageIdentifier"], IDENTIFIER_PATTERN)
                self.assertEqual(manifest["PackageVersion"],
                                 self.version_text.replace("+", "."))
                self.assertLessEqual(REQUIRED[kind], set(manifest))
                for path, value in leaves(manifest):
                    self.assertIsInstance(value, str, "%s is text" % path)
                    self.assertTrue(value, "%s is not empty" % path)
        locale = self.by_type()["defaultLocale"]
        self.assertEqual(self.by_type()["version"]["DefaultLocale"], locale["PackageLocale"])
        self.assertEqual(locale["PackageLocale"], "en-US")
        for field, (shortest, longest) in TEXT_LENGTHS.items():
            self.assertTrue(shortest <= len(locale[field]) <= longest, field)

    def test_each_installer_is_its_package_as_released(self):
        installers = self.by_type()["installer"]["Installers"]
        self.assertEqual(sorted(i["Scope"] for i in installers), ["machine", "user"])
        folder = os.environ["RELEASE_FOLDER_URL"].rstrip("/") + "/"
        for installer in installers:
            msi = {"machine": self.machine_msi, "user": self.user_msi}[installer["Scope"]]
            with self.subTest(installer["Scope"]):
                self.assertLessEqual(INSTALLER_FIELDS, set(installer))
                self.assertEqual((installer["Architecture"], installer["InstallerType"]),
                                 ("x64", "msi"))
                name = os.path.basename(msi)
                self.assertEqual(installer["InstallerUrl"],
                                 folder + urllib.parse.quote(name, safe=""))
                self.assertIn("%2B", installer["InstallerUrl"], "the + of the version")
                with open(msi, "rb") as f:
                    self.assertEqual(installer["InstallerSha256"],
                                     hashlib.sha256(f.read()).hexdigest().upper())
                properties = self.properties(msi)
                self.assertRegex(properties["ProductCode"], GUID_IN_BRACES)
                self.assertEqual(installer["ProductCode"], properties["ProductCode"])
                [entry] = installer["AppsAndFeaturesEntries"]
                self.assertEqual(entry, {"DisplayName": properties["ProductName"],
                                         "Publisher": properties["Manufacturer"],
                                         "DisplayVersion": properties["ProductVersion"],
                                         "ProductCode": properties["ProductCode"],
                                         "UpgradeCode": properties["UpgradeCode"]})
        self.assertNotEqual(installers[0]["ProductCode"], installers[1]["ProductCode"])
        # The sum is of the signed package, not of the build's unsigned one.
        with open(os.environ["PACKAGE_MSI"], "rb") as f:
            unsigned = hashlib.sha256(f.read()).hexdigest().upper()
        machine = [i for i in installers if i["Scope"] == "machine"][0]
        self.assertNotEqual(machine["InstallerSha256"], unsigned)

    def test_default_locale_states_what_the_packages_state(self):
        locale = self.by_type()["defaultLocale"]
        for msi in (self.machine_msi, self.user_msi):
            properties = self.properties(msi)
            with self.subTest(os.path.basename(msi)):
                self.assertEqual(
                    {k: locale[k] for k in ("Publisher", "PackageName", "License",
                                            "ShortDescription")},
                    {"Publisher": properties["Manufacturer"],
                     "PackageName": properties["ProductName"],
                     "License": properties["ProductLicense"],
                     "ShortDescription": properties["ARPCOMMENTS"]})
        # The same two words as the programs' version blocks.
        self.assertEqual((locale["Publisher"], locale["PackageName"]),
                         ("Pellumar LLC", "Vembra Notes"))


if __name__ == "__main__":
    unittest.main()
