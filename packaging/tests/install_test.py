"""The package as an administrator and a user meet it, under Wine, in a prefix of its own:
a silent install of this build's version; the installed files, shortcut and Apps & features
entry; the installed host started from C:\\Program Files\\Vembra Notes with its token stored,
and an MCP SDK session through the installed bridge with that token; the next version over it;
the older version refused over the newer; the silent removal, which keeps the user's data.

Environment (set by ctest): WINE_RUN, WINE_PREFIX (the build tree's prefix, copied), PACKAGE_MSI
and NEXT_MSI (this build's files as this version and as the next), HOST_EXE, VEMBRA_MCP_EXE,
RUNTIME_DIR (where the build's platform files are), HOST_ICON, OBJDUMP, NODE.
"""
import filecmp
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "system"))
import system_driver as system  # noqa: E402
import msi_tables  # noqa: E402
import wine_registry as registry  # noqa: E402
from expected_payload import expected_payload, files_below  # noqa: E402
from shell_link import read_shell_link  # noqa: E402

WINE_RUN = os.environ["WINE_RUN"]
INSTALL_DIR = r"C:\Program Files\Vembra Notes"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
UNINSTALL_KEY_32 = r"HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall"
PRODUCTS_KEY = r"HKLM\Software\Classes\Installer\Products"
UPGRADE_CODES_KEY = r"HKLM\Software\Classes\Installer\UpgradeCodes"
SHORTCUT = "Vembra Notes.lnk"
# Wine hands a Linux parent only the low byte of a Windows exit code.
ERROR_INSTALL_FAILURE = 1603 & 0xFF


class Package:
    """One package file and what its tables say about it."""

    def __init__(self, path):
        self.path = path
        properties = {row["Property"]: row["Value"] for row in msi_tables.table(path, "Property")}
        self.product_code = properties["ProductCode"]
        self.version = properties["ProductVersion"]
        self.upgrade_code = properties["UpgradeCode"]


class InstallUpgradeRemove(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vembra-package-test-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        xvfb, display = system.start_xvfb()
        self.addCleanup(system.stop_process, xvfb)
        self.prefix = system.IsolatedPrefix(WINE_RUN, os.environ["WINE_PREFIX"])
        self.addCleanup(self.prefix.close)
        # No Linux desktop menu entries for the prefix's shortcuts.
        self.env = dict(os.environ, DISPLAY=display, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="winemenubuilder.exe=d", **self.prefix.env())
        # One wineserver for the whole story, so that each step does not start the prefix anew,
        # and the prefix's services started by a process without pipes that they could keep.
        subprocess.run([system.WINESERVER, "-p"], env=self.env, check=True, timeout=60)
        subprocess.run([WINE_RUN, "cmd", "/c", "exit"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        self.drive_c = os.path.join(self.prefix.path, "drive_c")
        self.install_dir = self.linux_path(INSTALL_DIR)
        self.expected = expected_payload(
            os.environ["OBJDUMP"], os.environ["HOST_EXE"], os.environ["VEMBRA_MCP_EXE"],
            os.environ["RUNTIME_DIR"], os.path.join(self.drive_c, "windows", "system32"))
        with open(os.environ["HOST_ICON"], "rb") as f:
            self.host_icon = f.read()

    def linux_path(self, windows_path):
        """Where a C: path of the prefix lies on Linux."""
        drive, _, rest = windows_path.partition(":")
        self.assertEqual(drive.upper(), "C", windows_path)
        return os.path.join(self.drive_c, *[p for p in rest.split("\\") if p])

    def msiexec(self, action, package, log_name):
        """msiexec <action> <package> /qn with a verbose log; its exit code and its log."""
        log = os.path.join(self.work, log_name + ".log")
        with open(os.path.join(self.work, log_name + ".out"), "w") as out:
            code = subprocess.run([WINE_RUN, "msiexec", action, system.windows_path(package.path),
                                   "/qn", "/l*v", system.windows_path(log)], env=self.env,
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                  timeout=600).returncode
        text = ""
        if os.path.exists(log):
            with open(log, "rb") as f:
                # The log mixes 8-bit and UTF-16 parts; the readable words are what matters.
                text = f.read().replace(b"\0", b"").decode("latin-1")
        return code, text

    # What a machine with the package installed shows.

    def product_entries(self):
        """The Apps & features entries named Vembra Notes, by product code."""
        keys = registry.query(WINE_RUN, self.env, UNINSTALL_KEY) or {}
        return {key.rsplit("\\", 1)[1]: {name: text for name, (_, text) in values.items()}
                for key, values in keys.items()
                if values.get("DisplayName", (None, None))[1] == "Vembra Notes"}

    def shortcuts(self):
        """Every "Vembra Notes" shortcut in the Start menu's program folders, the machine's
        and each user's."""
        folders = [os.path.join(self.drive_c, "ProgramData", "Microsoft", "Windows", "Start Menu",
                                "Programs")]
        folders += glob.glob(os.path.join(self.drive_c, "users", "*", "AppData", "Roaming",
                                          "Microsoft", "Windows", "Start Menu", "Programs"))
        return [os.path.join(f, SHORTCUT) for f in folders
                if os.path.exists(os.path.join(f, SHORTCUT))]

    def assert_icon_file(self, windows_path, what):
        with open(self.linux_path(windows_path.split(",")[0].strip('"')), "rb") as f:
            self.assertEqual(f.read(), self.host_icon, "%s is not the host's icon" % what)

    def assert_installed(self, package):
        """Exactly this build's files in the install folder, one Start menu shortcut, and one
        Apps & features entry, this package's."""
        installed = files_below(self.install_dir)
        self.assertEqual(installed, set(self.expected), "installed files")
        for relative, source in self.expected.items():
            self.assertTrue(filecmp.cmp(os.path.join(self.install_dir, relative), source,
                                        shallow=False), "%s differs from the build's" % relative)

        entries = self.product_entries()
        self.assertEqual(list(entries), [package.product_code], "one entry, this package's")
        entry = entries[package.product_code]
        self.assertEqual((entry["DisplayName"], entry["DisplayVersion"], entry["Publisher"]),
                         ("Vembra Notes", package.version, "Pellumar LLC"))
        major, minor, build = (int(n) for n in package.version.split("."))
        self.assertEqual(int(entry["Version"], 16), major << 24 | minor << 16 | build)
        self.assertIsNone(registry.values(WINE_RUN, self.env,
                                          UNINSTALL_KEY_32 + "\\" + package.product_code),
                          "a 64-bit product has no entry in the 32-bit view")
        product = registry.values(WINE_RUN, self.env,
                                  PRODUCTS_KEY + "\\" + registry.packed_guid(package.product_code))
        self.assertIsNotNone(product, "the installer's own record of the product")
        self.assert_icon_file(product["ProductIcon"], "the product icon of Apps & features")
        related = registry.values(WINE_RUN, self.env, UPGRADE_CODES_KEY + "\\"
                                  + registry.packed_guid(package.upgrade_code))
        self.assertEqual(set(related or {}), {registry.packed_guid(package.product_code)},
                         "one installed product of the upgrade code")

        # Windows puts a per-machine package's shortcut into the machine's Start menu; Wine 8
        # resolves the same folder to the user's. Either way there is exactly one.
        shortcuts = self.shortcuts()
        self.assertEqual(len(shortcuts), 1, shortcuts)
        with open(shortcuts[0], "rb") as f:
            link = read_shell_link(f.read())
        self.assertEqual(link["target"].lower(), (INSTALL_DIR + r"\vembranotes.exe").lower())
        self.assertEqual(link["working_dir"].rstrip("\\").lower(), INSTALL_DIR.lower())
        self.assertEqual(link["icon_index"], 0)
        self.assert_icon_file(link["icon_location"], "the shortcut's icon")

    def assert_removed(self):
        self.assertFalse(os.path.exists(self.install_dir),
                         "left behind: %s" % (sorted(files_below(self.install_dir))
                                              if os.path.isdir(self.install_dir) else ""))
        self.assertEqual(self.shortcuts(), [])
        self.assertEqual(self.product_entries(), {})

    # The story.

    def run_installed_programs(self):
        """The installed host with the application, then an MCP session through the installed
        bridge with the token the application stored; returns the store file's bytes."""
        self.assertEqual(system.secure_store_files(self.prefix.path), [],
                         "the prefix starts without a secure store")
        agent_api_port = system.free_port()
        host = system.Host(WINE_RUN, os.path.join(self.install_dir, "vembranotes.exe"),
                           agent_api_port,
                           extra_env=dict(self.env, STANDIN_AUTOMATION_PORT=str(system.free_port())))
        self.addCleanup(host.stop)
        automation = host.wait_automation()
        self.assertEqual(host.wait_agent_api(), {"status": "ready"})
        self.assertEqual(host.wait_main_window()["title"], system.MAIN_WINDOW_TITLE)
        app = system.wait_for(automation.settled_app, 60,
                              "the application's show and store calls to be answered")
        self.assertEqual((app["window_show"], app["token_store"]), ("shown", "stored"))
        self.assertEqual(app["program_path"].lower(), (INSTALL_DIR + r"\vembranotes.exe").lower())
        self.assertEqual(app["application_path"].lower(), (INSTALL_DIR + r"\data\app.so").lower())
        stores = system.secure_store_files(self.prefix.path)
        self.assertEqual(len(stores), 1, "the secure store in the user's roaming folder")

        report, exchanges = system.mcp_session(
            os.environ.get("NODE", "node"), WINE_RUN, INSTALL_DIR + r"\vembra_mcp.exe",
            self.prefix.path, agent_api_port)
        self.assertEqual(system.session_problems(report), [], exchanges)

        automation.close_main_window()
        self.assertEqual(host.wait_exit(timeout=60), 0, host.stderr())
        with open(stores[0], "rb") as f:
            return stores[0], f.read()

    def test_install_run_upgrade_refuse_older_and_remove(self):
        current = Package(os.environ["PACKAGE_MSI"])
        upgrade = Package(os.environ["NEXT_MSI"])
        self.assertEqual(current.upgrade_code, upgrade.upgrade_code)
        self.assertNotEqual(current.product_code, upgrade.product_code)

        code, log = self.msiexec("/i", current, "install")
        self.assertEqual(code, 0, log[-3000:])
        self.assert_installed(current)

        store, store_bytes = self.run_installed_programs()

        code, log = self.msiexec("/i", upgrade, "upgrade")
        self.assertEqual(code, 0, log[-3000:])
        self.assert_installed(upgrade)

        code, log = self.msiexec("/i", current, "downgrade")
        self.assertEqual(code, ERROR_INSTALL_FAILURE, log[-3000:])
        self.assertIn("WIX_DOWNGRADE_DETECTED = " + upgrade.product_code, log)
        self.assert_installed(upgrade)

        code, log = self.msiexec("/x", upgrade, "remove")
        self.assertEqual(code, 0, log[-3000:])
        self.assert_removed()
        self.assertTrue(os.path.exists(store), "the secure store survives the removal")
        with open(store, "rb") as f:
            self.assertEqual(f.read(), store_bytes)


if __name__ == "__main__":
    unittest.main()
