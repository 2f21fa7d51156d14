"""What every install test of a package does under Wine, in a prefix of its own: msiexec with
a verbose log, what the machine then shows (files, Apps & features entries, Start menu
shortcuts), the installed host started with its application and an MCP SDK session through the
installed bridge, and what a removal must leave.

Environment (set by ctest): WINE_RUN, WINE_PREFIX (the build tree's prefix, copied), HOST_ICON,
NODE.
"""
import filecmp
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import msi_tables
import system_driver as system
import wine_registry as registry
from expected_payload import files_below
from shell_link import read_shell_link

WINE_RUN = os.environ["WINE_RUN"]
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
USER_UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall"
UNINSTALL_KEY_32 = r"HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall"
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


class PackageStory(unittest.TestCase):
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
        with open(os.environ["HOST_ICON"], "rb") as f:
            self.host_icon = f.read()

    def windows_variable(self, name):
        """An environment variable as the prefix's programs see it (%LOCALAPPDATA%, ...)."""
        completed = subprocess.run([WINE_RUN, "cmd", "/c", "echo %" + name + "%"], env=self.env,
                                   stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                   timeout=120)
        value = completed.stdout.strip()
        self.assertTrue(value and "%" not in value, "%%%s%% is not set: %r" % (name, value))
        return value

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

    def product_entries(self, key=UNINSTALL_KEY):
        """The Apps & features entries named Vembra Notes below one key, by product code."""
        keys = registry.query(WINE_RUN, self.env, key) or {}
        return {name.rsplit("\\", 1)[1]: {value: text for value, (_, text) in values.items()}
                for name, values in keys.items()
                if values.get("DisplayName", (None, None))[1] == "Vembra Notes"}

    def start_menu_folders(self):
        """The machine's Start menu program folder and each user's."""
        folders = [os.path.join(self.drive_c, "ProgramData", "Microsoft", "Windows", "Start Menu",
                                "Programs")]
        return folders + glob.glob(os.path.join(self.drive_c, "users", "*", "AppData", "Roaming",
                                                "Microsoft", "Windows", "Start Menu", "Programs"))

    def shortcuts(self):
        """Every "Vembra Notes" shortcut in the Start menu's program folders."""
        return [os.path.join(f, SHORTCUT) for f in self.start_menu_folders()
                if os.path.exists(os.path.join(f, SHORTCUT))]

    def assert_icon_file(self, windows_path, what):
        with open(self.linux_path(windows_path.split(",")[0].strip('"')), "rb") as f:
            self.assertEqual(f.read(), self.host_icon, "%s is not the host's icon" % what)

    def assert_files(self, install_dir, expected):
        """Exactly the expected files (relative path -> source) in the install folder."""
        installed_dir = self.linux_path(install_dir)
        self.assertEqual(files_below(installed_dir), set(expected), "installed files")
        for relative, source in expected.items():
            self.assertTrue(filecmp.cmp(os.path.join(installed_dir, relative), source,
                                        shallow=False), "%s differs from %s" % (relative, source))

    def assert_entry(self, entry, package):
        self.assertEqual((entry["DisplayName"], entry["DisplayVersion"], entry["Publisher"]),
                         ("Vembra Notes", package.version, "Pellumar LLC"))
        major, minor, build = (int(n) for n in package.version.split("."))
        self.assertEqual(int(entry["Version"], 16), major << 24 | minor << 16 | build)

    def assert_shortcut(self, path, install_dir):
        with open(path, "rb") as f:
            link = read_shell_link(f.read())
        self.assertEqual(link["target"].lower(), (install_dir + r"\vembranotes.exe").lower())
        self.assertEqual(link["working_dir"].rstrip("\\").lower(), install_dir.lower())
        self.assertEqual(link["icon_index"], 0)
        self.assert_icon_file(link["icon_location"], "the shortcut's icon")

    def assert_removed(self, install_dir):
        installed_dir = self.linux_path(install_dir)
        self.assertFalse(os.path.exists(installed_dir),
                         "left behind: %s" % (sorted(files_below(installed_dir))
                                              if os.path.isdir(installed_dir) else ""))
        self.assertEqual(self.shortcuts(), [])
        for key in (UNINSTALL_KEY, USER_UNINSTALL_KEY):
            self.assertEqual(self.product_entries(key), {}, key)

    def assert_removal(self, package, install_dir, store, store_bytes):
        """Removes the installed `package`: everything it installed goes, and the user's secure
        store (`store`, which held `store_bytes`) stays as it was."""
        code, log = self.msiexec("/x", package, "remove")
        self.assertEqual(code, 0, log[-3000:])
        self.assert_removed(install_dir)
        self.assertTrue(os.path.exists(store), "the secure store survives the removal")
        with open(store, "rb") as f:
            self.assertEqual(f.read(), store_bytes)

    # The installed programs at work.

    def run_installed_programs(self, install_dir):
        """The installed host with the application, then an MCP session through the installed
        bridge with the token the application stored; returns the store file and its bytes."""
        self.assertEqual(system.secure_store_files(self.prefix.path), [],
                         "the prefix starts without a secure store")
        agent_api_port = system.free_port()
        host = system.Host(WINE_RUN, os.path.join(self.linux_path(install_dir), "vembranotes.exe"),
                           agent_api_port, extra_env=dict(
                               self.env, STANDIN_AUTOMATION_PORT=str(system.free_port())))
        self.addCleanup(host.stop)
        automation = host.wait_automation()
        self.assertEqual(host.wait_agent_api(), {"status": "ready"})
        self.assertEqual(host.wait_main_window()["title"], system.MAIN_WINDOW_TITLE)
        app = system.wait_for(automation.settled_app, 60,
                              "the application's show and store calls to be answered")
        self.assertEqual((app["window_show"], app["token_store"]), ("shown", "stored"))
        self.assertEqual(app["program_path"].lower(), (install_dir + r"\vembranotes.exe").lower())
        self.assertEqual(app["application_path"].lower(), (install_dir + r"\data\app.so").lower())
        stores = system.secure_store_files(self.prefix.path)
        self.assertEqual(len(stores), 1, "the secure store in the user's roaming folder")

        report, exchanges = system.mcp_session(
            os.environ.get("NODE", "node"), WINE_RUN, install_dir + r"\vembra_mcp.exe",
            self.prefix.path, agent_api_port)
        self.assertEqual(system.session_problems(report), [], exchanges)

        automation.close_main_window()
        self.assertEqual(host.wait_exit(timeout=60), 0, host.stderr())
        with open(stores[0], "rb") as f:
            return stores[0], f.read()
