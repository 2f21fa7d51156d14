"""The package builder and what it builds, read back with msiinfo: packages of small fixtures
at two versions, per machine and per user, built twice to the same bytes; the summary that
makes them so; then the release packages and their zip against the build's own files.

Environment (set by ctest): WINE_RUN and WINE_PREFIX (only for the prefix's system folder),
PACKAGE_MSI, PACKAGE_USER_MSI, PACKAGE_ZIP, NEXT_MSI, HOST_EXE, VEMBRA_MCP_EXE, RUNTIME_DIR,
HOST_ICON, OBJDUMP, WIXL.
"""
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import zipfile

import build_package
import msi_summary
import msi_tables
from expected_payload import expected_payload

# Every installed copy of Vembra Notes carries its kind's code; another one would never be
# upgraded.
UPGRADE_CODE = "{05407D63-36DE-4859-9B7F-E0EB341BC48E}"
USER_UPGRADE_CODE = "{BF1CC699-337B-491E-8C63-762E8C9923A3}"
SIXTY_FOUR_BIT_COMPONENT = 256
# The summary's word count: set, this bit tells Windows that no elevation is needed.
NO_ELEVATION = 8


def properties(msi):
    return {row["Property"]: row["Value"] for row in msi_tables.table(msi, "Property")}


def word_count(msi):
    return int(msi_tables.summary(msi)["Source"].split()[0])


def cabinet_file_times(cabinet):
    """The date and time of every file in a cabinet, as (year, month, day, hour, minute,
    second)."""
    files_offset, = struct.unpack_from("<I", cabinet, 16)
    count, = struct.unpack_from("<H", cabinet, 28)
    times, at = [], files_offset
    for _ in range(count):
        date, clock = struct.unpack_from("<HH", cabinet, at + 10)
        times.append(((date >> 9) + 1980, (date >> 5) & 15, date & 31,
                      clock >> 11, (clock >> 5) & 63, (clock & 31) * 2))
        at = cabinet.index(b"\0", at + 16) + 1
    return times


def install_root(msi):
    """The chain of folders from INSTALLDIR up to the root, as (identifier, name)."""
    directories = {row["Directory"]: row for row in msi_tables.table(msi, "Directory")}
    chain, directory = [], "INSTALLDIR"
    while directory:
        row = directories[directory]
        chain.append((directory, msi_tables.long_name(row["DefaultDir"])))
        directory = row["Directory_Parent"]
    return chain


def version_string(program, key):
    """A value of a program's version string table, read from its bytes."""
    with open(program, "rb") as f:
        data = f.read()
    name = (key + "\0").encode("utf-16-le")
    start = data.index(name) + len(name)
    start += -start % 4   # the value starts on a 32-bit boundary
    end = start
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[start:end].decode("utf-16-le")


class VersionAndCodes(unittest.TestCase):
    def test_package_version_keeps_the_build_number_in_its_third_field(self):
        cases = [("1.0.1+3035", "1.0.3035"), ("2.10.0+1", "2.10.1"), ("0.0.0+0", "0.0.0"),
                 ("255.255.7+65535", "255.255.65535")]
        for text, expected in cases:
            with self.subTest(version=text):
                self.assertEqual(build_package.msi_version(text), expected)

    def test_later_releases_compare_newer(self):
        releases = ["1.0.1+3035", "1.0.2+3036", "1.0.2+3037", "1.1.0+3040", "2.0.0+3100"]
        compared = [tuple(int(n) for n in build_package.msi_version(r).split("."))
                    for r in releases]
        self.assertEqual(compared, sorted(set(compared)))

    def test_versions_a_package_cannot_carry_are_refused(self):
        for text in ["256.0.0+1", "1.256.0+1", "1.0.0+65536", "1.0.1", "1.0.1.3035",
                     "v1.0.1+3035", "1.0.1+3035 ", "1.0.1+", ""]:
            with self.subTest(version=text):
                with self.assertRaises(build_package.PackageError):
                    build_package.msi_version(text)

    def test_product_code_belongs_to_one_version_of_one_kind(self):
        codes = set()
        for scope in ("machine", "user"):
            code = build_package.product_code("1.0.1+3035", scope)
            self.assertRegex(code, r"^\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}$")
            self.assertEqual(code, build_package.product_code("1.0.1+3035", scope))
            self.assertNotEqual(code, build_package.product_code("1.0.2+3036", scope))
            codes.add(code)
        self.assertEqual(len(codes), 2, "each kind is a product of its own")
        # Released per-machine packages keep the codes they were built with.
        self.assertEqual(build_package.product_code("1.0.1+3035"),
                         build_package.product_code("1.0.1+3035", "machine"))


class FixturePackages(unittest.TestCase):
    """Packages of a small tree with awkward names, built by the real wixl at two versions."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vembra-package-fixture-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        self.files = {
            "host.exe": b"host program", "bridge.exe": b"bridge program",
            "icon.ico": b"\0\0\1\0 not drawn",
            "platform/engine.dll": b"engine",
            "platform/data/a & b.txt": b"ampersand",
            "platform/data/sub dir/a & b.txt": b"same name, other folder",
            "platform/data/sub dir/deeper/\u00fcn\u00ef c\u00f4d\u00e9.json": b"{}",
            "platform/data/empty.bin": b"",
        }
        for relative, data in self.files.items():
            path = os.path.join(self.work, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)

    def build(self, version, *extra):
        out = os.path.join(self.work, "out-" + version)
        code = build_package.main([
            "--version", version, "--host-exe", os.path.join(self.work, "host.exe"),
            "--bridge-exe", os.path.join(self.work, "bridge.exe"),
            "--icon", os.path.join(self.work, "icon.ico"),
            "--platform", os.path.join(self.work, "platform", "engine.dll"),
            "--platform", os.path.join(self.work, "platform", "data"),
            "--output-dir", out, "--wixl", os.environ.get("WIXL", "wixl"), *extra])
        self.assertEqual(code, 0)
        return out, os.path.join(out, "VembraNotes-%s-x64.msi" % version)

    def outputs(self, out):
        """Every file in an output folder, by name, with its bytes."""
        result = {}
        for name in os.listdir(out):
            with open(os.path.join(out, name), "rb") as f:
                result[name] = f.read()
        return result

    def expected(self):
        """Install path -> fixture bytes."""
        result = {"vembranotes.exe": self.files["host.exe"],
                  "vembra_mcp.exe": self.files["bridge.exe"]}
        for relative, data in self.files.items():
            if relative.startswith("platform/"):
                result[relative[len("platform/"):]] = data
        return result

    def test_every_file_lands_in_its_folder_with_its_size(self):
        _, msi = self.build("1.0.1+3035")
        installed = msi_tables.installed_paths(msi)
        expected = self.expected()
        self.assertEqual(set(installed), set(expected))
        for path, row in installed.items():
            self.assertEqual(int(row["FileSize"]), len(expected[path]), path)
        self.assertEqual(msi_tables.stream(msi, "Icon.vembranotes.ico"), self.files["icon.ico"])

    def test_components_are_64_bit_and_keep_their_codes_across_versions(self):
        _, first = self.build("1.0.1+3035")
        _, second = self.build("1.0.2+3036")
        codes = []
        for msi in (first, second):
            components = msi_tables.table(msi, "Component")
            self.assertEqual(len(components), len(self.expected()))
            for row in components:
                self.assertEqual(int(row["Attributes"]) & SIXTY_FOUR_BIT_COMPONENT,
                                 SIXTY_FOUR_BIT_COMPONENT, row)
            codes.append({row["Component"]: row["ComponentId"] for row in components})
        self.assertEqual(codes[0], codes[1])
        self.assertEqual(len(set(codes[0].values())), len(codes[0]), "one code per component")
        first_properties, second_properties = properties(first), properties(second)
        self.assertEqual((first_properties["ProductVersion"], second_properties["ProductVersion"]),
                         ("1.0.3035", "1.0.3036"))
        self.assertEqual(first_properties["UpgradeCode"], second_properties["UpgradeCode"])
        self.assertNotEqual(first_properties["ProductCode"], second_properties["ProductCode"])

    def test_zip_holds_the_same_files_in_one_folder(self):
        depfile = os.path.join(self.work, "package.d")
        out, msi = self.build("1.0.1+3035", "--zip", "--depfile", depfile)
        with zipfile.ZipFile(os.path.join(out, "VembraNotes-1.0.1+3035-x64.zip")) as archive:
            contents = {info.filename: archive.read(info) for info in archive.infolist()}
        self.assertEqual(contents, {"Vembra Notes/" + path: data
                                    for path, data in self.expected().items()})
        with open(depfile, encoding="utf-8") as f:
            rule = f.read()
        self.assertTrue(rule.startswith(msi.replace(" ", "\\ ") + ": "), rule)
        for relative in self.files:
            self.assertIn(os.path.join(self.work, relative).replace(" ", "\\ "), rule)

    def test_user_package_installs_the_same_files_for_the_current_user_alone(self):
        out, machine = self.build("1.0.1+3035")
        user = os.path.join(out, "VembraNotes-1.0.1+3035-x64-user.msi")
        self.assertEqual(sorted(os.listdir(out)), ["VembraNotes-1.0.1+3035-x64-user.msi",
                                                   "VembraNotes-1.0.1+3035-x64.msi"])
        self.assertEqual(set(msi_tables.installed_paths(user)), set(self.expected()))
        self.assertEqual(install_root(user), [
            ("INSTALLDIR", "Vembra Notes"), ("UserProgramsFolder", "Programs"),
            ("LocalAppDataFolder", "."), ("TARGETDIR", "SourceDir")])
        self.assertEqual(install_root(machine), [
            ("INSTALLDIR", "Vembra Notes"), ("ProgramFiles64Folder", "."),
            ("TARGETDIR", "SourceDir")])
        user_properties, machine_properties = properties(user), properties(machine)
        self.assertNotIn("ALLUSERS", user_properties)
        self.assertEqual(machine_properties["ALLUSERS"], "1")
        self.assertEqual(word_count(user) & NO_ELEVATION, NO_ELEVATION)
        self.assertEqual(word_count(machine) & NO_ELEVATION, 0)
        self.assertEqual((user_properties["UpgradeCode"], machine_properties["UpgradeCode"]),
                         (USER_UPGRADE_CODE, UPGRADE_CODE))
        self.assertEqual(user_properties["ProductCode"],
                         build_package.product_code("1.0.1+3035", "user"))
        [shortcut] = msi_tables.table(user, "Shortcut")
        self.assertEqual(shortcut["Directory_"], "ProgramMenuFolder")

    def test_the_same_files_give_the_same_bytes(self):
        first, _ = self.build("1.0.1+3035", "--zip")
        built = self.outputs(first)
        # Later, with the files touched: wixl's clock, its random package code and the files'
        # times must all be gone from the result.
        later = os.path.getmtime(os.path.join(self.work, "host.exe")) + 3600
        for relative in self.files:
            os.utime(os.path.join(self.work, relative), (later, later))
        shutil.rmtree(first)
        again, _ = self.build("1.0.1+3035", "--zip")
        self.assertEqual(sorted(self.outputs(again)), sorted(built))
        for name, data in self.outputs(again).items():
            self.assertTrue(data == built[name], "%s differs between two builds" % name)
        with zipfile.ZipFile(os.path.join(again, "VembraNotes-1.0.1+3035-x64.zip")) as archive:
            self.assertEqual({info.date_time for info in archive.infolist()},
                             {(1980, 1, 1, 0, 0, 0)})

    def test_package_code_and_times_follow_the_content(self):
        first, _ = self.build("1.0.1+3035", "--timestamp", "1700000000")
        with open(os.path.join(self.work, "platform", "engine.dll"), "ab") as f:
            f.write(b"!")
        second, _ = self.build("1.0.1+3036", "--timestamp", "1700000000")
        codes = set()
        for out in (first, second):
            for name in os.listdir(out):
                msi = os.path.join(out, name)
                summary = msi_tables.summary(msi)
                self.assertEqual((summary["Created"], summary["Last saved"]),
                                 ("Tue Nov 14 22:13:20 2023",) * 2, name)
                codes.add(summary["Revision number (UUID)"])
                # Each file's time in the cabinet too, not the time it was copied.
                times = cabinet_file_times(msi_tables.stream(msi, "vembranotes.cab"))
                self.assertEqual(set(times), {(2023, 11, 14, 22, 13, 20)}, name)
                self.assertEqual(len(times), len(self.expected()), name)
        self.assertEqual(len(codes), 4, "a package code of its own for each package")

    def test_inputs_file_gives_everything_and_data_goes_below_data(self):
        """As the build calls it: programs, libraries beside them and the application's files
        in data, from the build's inputs file."""
        platform = os.path.join(self.work, "platform")
        inputs = os.path.join(self.work, "release_inputs.txt")
        lines = ["version=1.0.1+3035", "host_exe=" + os.path.join(self.work, "host.exe"),
                 "bridge_exe=" + os.path.join(self.work, "bridge.exe"),
                 "icon=" + os.path.join(self.work, "icon.ico"),
                 "platform=" + os.path.join(platform, "engine.dll"),
                 "data=" + os.path.join(platform, "data", "empty.bin"),
                 "data=" + os.path.join(platform, "data", "sub dir"),
                 "wixl=" + os.environ.get("WIXL", "wixl")]
        with open(inputs, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        out = os.path.join(self.work, "from-inputs")
        self.assertEqual(build_package.main(["--inputs", inputs, "--output-dir", out]), 0)
        expected = {"vembranotes.exe", "vembra_mcp.exe", "engine.dll", "data/empty.bin",
                    "data/sub dir/a & b.txt",
                    "data/sub dir/deeper/\u00fcn\u00ef c\u00f4d\u00e9.json"}
        self.assertEqual(set(msi_tables.installed_paths(
            os.path.join(out, "VembraNotes-1.0.1+3035-x64.msi"))), expected)
        # The version given on the command line wins: the next version of the same files.
        self.assertEqual(build_package.main(["--inputs", inputs, "--version", "1.0.2+3036",
                                             "--output-dir", out]), 0)
        self.assertEqual(properties(os.path.join(out, "VembraNotes-1.0.2+3036-x64.msi"))
                         ["ProductVersion"], "1.0.3036")

        broken = {"a line without a value": lines + ["data="],
                  "no host program": [l for l in lines if not l.startswith("host_exe=")],
                  "a missing data file": lines + ["data=" + os.path.join(self.work, "no.so")]}
        for what, content in broken.items():
            with self.subTest(what):
                with open(inputs, "w", encoding="utf-8") as f:
                    f.write("\n".join(content) + "\n")
                refused = os.path.join(self.work, "refused")
                self.assertEqual(build_package.main(["--inputs", inputs, "--output-dir",
                                                     refused]), 1)
                self.assertFalse(os.path.exists(refused) and os.listdir(refused), "wrote nothing")

    def test_a_clash_or_a_missing_input_builds_nothing(self):
        clash = os.path.join(self.work, "platform", "VEMBRANOTES.EXE")
        with open(clash, "wb") as f:
            f.write(b"clash")
        cases = {"a file named like a program (case aside)": ["--platform", clash],
                 "a missing file": ["--platform", os.path.join(self.work, "missing.dll")]}
        for what, arguments in cases.items():
            with self.subTest(what):
                out = os.path.join(self.work, "refused")
                code = build_package.main([
                    "--version", "1.0.1+3035", "--host-exe", os.path.join(self.work, "host.exe"),
                    "--bridge-exe", os.path.join(self.work, "bridge.exe"),
                    "--icon", os.path.join(self.work, "icon.ico"), *arguments,
                    "--output-dir", out, "--wixl", os.environ.get("WIXL", "wixl")])
                self.assertEqual(code, 1)
                self.assertFalse(os.path.exists(out) and os.listdir(out), "wrote nothing")


class SettledSummary(unittest.TestCase):
    """The summary settler on a package that wixl made, and on what is no package."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vembra-summary-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        for name, data in (("host.exe", b"host"), ("bridge.exe", b"bridge"),
                           ("icon.ico", b"\0\0\1\0")):
            with open(os.path.join(self.work, name), "wb") as f:
                f.write(data)
        outputs, _, _ = build_package.build(
            "1.0.1+3035", *(os.path.join(self.work, n) for n in ("host.exe", "bridge.exe",
                                                                  "icon.ico")),
            [], os.path.join(self.work, "out"), wixl=os.environ.get("WIXL", "wixl"))
        self.msi = outputs[0]

    def test_settling_again_changes_nothing(self):
        with open(self.msi, "rb") as f:
            settled = f.read()
        code = msi_tables.summary(self.msi)["Revision number (UUID)"]
        self.assertEqual(msi_summary.settle(self.msi, build_package.ZIP_EPOCH), code)
        with open(self.msi, "rb") as f:
            self.assertTrue(f.read() == settled)

    def test_what_is_no_package_is_refused_and_left_alone(self):
        with open(self.msi, "rb") as f:
            package = f.read()
        cases = {"text": b"not a package at all" * 40,
                 "cut short": package[:len(package) // 4]}
        for what, data in cases.items():
            with self.subTest(what):
                path = os.path.join(self.work, what + ".msi")
                with open(path, "wb") as f:
                    f.write(data)
                with self.assertRaises(msi_summary.SummaryError):
                    msi_summary.settle(path, build_package.ZIP_EPOCH)
                with open(path, "rb") as f:
                    self.assertTrue(f.read() == data)


class ReleasePackage(unittest.TestCase):
    """The packages this build ships, read back against the build's own files."""

    @classmethod
    def setUpClass(cls):
        # The prefix's system folder tells which libraries Windows itself provides.
        subprocess.run([os.environ["WINE_RUN"], "cmd", "/c", "exit"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        cls.expected = expected_payload(
            os.environ["OBJDUMP"], os.environ["HOST_EXE"], os.environ["VEMBRA_MCP_EXE"],
            os.environ["RUNTIME_DIR"],
            os.path.join(os.environ["WINE_PREFIX"], "drive_c", "windows", "system32"))
        cls.msi = os.environ["PACKAGE_MSI"]
        cls.version_text = re.match(r"VembraNotes-(.+)-x64\.msi$", os.path.basename(cls.msi)).group(1)

    def assert_product_identity(self, msi, scope, upgrade_code, all_users):
        """Name, publisher, version and icon are every package's; the product code, the
        upgrade code and ALLUSERS are its kind's."""
        props = properties(msi)
        self.assertEqual(
            {k: props.get(k) for k in ("ProductName", "Manufacturer", "ProductVersion",
                                       "ProductCode", "UpgradeCode", "ALLUSERS",
                                       "ARPPRODUCTICON")},
            {"ProductName": "Vembra Notes", "Manufacturer": "Pellumar LLC",
             "ProductVersion": build_package.msi_version(self.version_text),
             "ProductCode": build_package.product_code(self.version_text, scope),
             "UpgradeCode": upgrade_code, "ALLUSERS": all_users,
             "ARPPRODUCTICON": "vembranotes.ico"})

    def test_holds_exactly_the_programs_and_what_they_load(self):
        for msi in (self.msi, os.environ["PACKAGE_USER_MSI"]):
            with self.subTest(os.path.basename(msi)):
                installed = msi_tables.installed_paths(msi)
                self.assertEqual(set(installed), set(self.expected))
                self.assertEqual(len([p for p in installed if p.endswith("_plugin.dll")]), 13)
                for path, row in installed.items():
                    self.assertEqual(int(row["FileSize"]), os.path.getsize(self.expected[path]),
                                     path)

    def test_user_package_is_its_own_product_for_the_current_user(self):
        user = os.environ["PACKAGE_USER_MSI"]
        self.assertEqual(os.path.basename(user), "VembraNotes-%s-x64-user.msi" % self.version_text)
        self.assert_product_identity(user, "user", USER_UPGRADE_CODE, all_users=None)
        self.assertEqual(word_count(user) & NO_ELEVATION, NO_ELEVATION)
        self.assertEqual(install_root(user)[:3], [("INSTALLDIR", "Vembra Notes"),
                                                  ("UserProgramsFolder", "Programs"),
                                                  ("LocalAppDataFolder", ".")])
        this = build_package.msi_version(self.version_text)
        upgrade = {(row["VersionMin"], row["VersionMax"], int(row["Attributes"]))
                   for row in msi_tables.table(user, "Upgrade")}
        self.assertEqual(upgrade, {("", this, 1), (this, "", 2)})

    def test_product_identity_and_version_come_from_the_programs_version(self):
        for program in (os.environ["HOST_EXE"], os.environ["VEMBRA_MCP_EXE"]):
            with self.subTest(program=os.path.basename(program)):
                self.assertEqual(version_string(program, "ProductVersion"), self.version_text)
                self.assertEqual(version_string(program, "CompanyName"), "Pellumar LLC")
                self.assertEqual(version_string(program, "ProductName"), "Vembra Notes")
        self.assert_product_identity(self.msi, "machine", UPGRADE_CODE, all_users="1")
        self.assertEqual(properties(os.environ["NEXT_MSI"])["UpgradeCode"], UPGRADE_CODE)
        self.assertEqual(msi_tables.summary(self.msi)["Template"], "x64;1033")
        with open(os.environ["HOST_ICON"], "rb") as f:
            self.assertEqual(msi_tables.stream(self.msi, "Icon.vembranotes.ico"), f.read())

    def test_installs_per_machine_into_program_files_with_a_start_menu_shortcut(self):
        directories = {row["Directory"]: row for row in msi_tables.table(self.msi, "Directory")}
        self.assertEqual((directories["INSTALLDIR"]["Directory_Parent"],
                          msi_tables.long_name(directories["INSTALLDIR"]["DefaultDir"])),
                         ("ProgramFiles64Folder", "Vembra Notes"))
        files = {row["File"]: row for row in msi_tables.table(self.msi, "File")}
        [shortcut] = msi_tables.table(self.msi, "Shortcut")
        self.assertEqual(
            {k: shortcut[k] for k in ("Directory_", "Name", "Target", "Icon_", "WkDir")},
            {"Directory_": "ProgramMenuFolder", "Name": "Vembra Notes",
             "Target": "[#vembranotes.exe]", "Icon_": "vembranotes.ico", "WkDir": "INSTALLDIR"})
        self.assertEqual(files["vembranotes.exe"]["FileName"], "vembranotes.exe")
        self.assertEqual(shortcut["Component_"], files["vembranotes.exe"]["Component_"],
                         "the shortcut comes and goes with the host")

    def test_newer_replaces_older_and_older_stops_before_newer(self):
        this = build_package.msi_version(self.version_text)
        upgrade = {(row["VersionMin"], row["VersionMax"], int(row["Attributes"]),
                    row["ActionProperty"])
                   for row in msi_tables.table(self.msi, "Upgrade")
                   if row["UpgradeCode"] == UPGRADE_CODE}
        # Older versions are found and removed; a newer one is only detected.
        self.assertEqual(upgrade, {("", this, 1, "WIX_UPGRADE_DETECTED"),
                                   (this, "", 2, "WIX_DOWNGRADE_DETECTED")})
        conditions = {row["Condition"] for row in msi_tables.table(self.msi, "LaunchCondition")}
        self.assertIn("NOT WIX_DOWNGRADE_DETECTED", conditions)
        sequence = {row["Action"]: int(row["Sequence"])
                    for row in msi_tables.table(self.msi, "InstallExecuteSequence")}
        self.assertLess(sequence["FindRelatedProducts"], sequence["LaunchConditions"])
        self.assertLess(sequence["InstallValidate"], sequence["RemoveExistingProducts"])
        self.assertLess(sequence["RemoveExistingProducts"], sequence["InstallInitialize"])

    def test_zip_holds_the_same_files(self):
        with zipfile.ZipFile(os.environ["PACKAGE_ZIP"]) as archive:
            names = {info.filename: info for info in archive.infolist()}
            self.assertEqual(set(names), {"Vembra Notes/" + p for p in self.expected})
            for path, source in self.expected.items():
                with open(source, "rb") as f:
                    self.assertEqual(archive.read(names["Vembra Notes/" + path]), f.read(), path)


if __name__ == "__main__":
    unittest.main()
