"""The per-user package as a user without administrator rights meets it, under Wine, in a
prefix of its own: the signed package of this version (from the signing test's release) goes
into %LOCALAPPDATA%\\Programs\\Vembra Notes with nothing under Program Files, one Apps & features
entry and the shortcut in the user's Start menu; the installed programs still carry valid
signatures, which Windows' own trust check is asked about too; the installed host and an MCP SDK
session through the installed bridge; the next version over it; the older one refused; the
removal, which keeps the user's data.

Environment (set by ctest): those of package_story, and SIGNED_RELEASE (the signing test's
folder: out/ with the signed release, certificates/ with the test CA), PACKAGE_MSI (the
per-machine package), NEXT_USER_MSI, HOST_EXE, VEMBRA_MCP_EXE, RUNTIME_DIR, OBJDUMP, TRUST_CHECK
(the Windows program that asks WinVerifyTrust).
"""
import glob
import os
import re
import shutil
import subprocess
import unittest
import zipfile

import package_story
from expected_payload import expected_payload, files_below
from package_story import (ERROR_INSTALL_FAILURE, UNINSTALL_KEY, USER_UNINSTALL_KEY, WINE_RUN,
                           Package)
import system_driver as system

SIGNED_RELEASE = os.environ.get("SIGNED_RELEASE", "")
CA_PEM = os.path.join(SIGNED_RELEASE, "certificates", "ca.pem")
CA_DER = os.path.join(SIGNED_RELEASE, "certificates", "ca.der")
# WinVerifyTrust's answers that this test may meet.
TRUST_ANSWERS = {0x00000000: "trusted", 0x80096010: "TRUST_E_BAD_DIGEST",
                 0x800B0100: "TRUST_E_NOSIGNATURE", 0x800B0109: "CERT_E_UNTRUSTEDROOT",
                 0x800B010A: "CERT_E_CHAINING", 0x800B0101: "CERT_E_EXPIRED",
                 0x80096001: "TRUST_E_SYSTEM_ERROR", 0x800B0004: "TRUST_E_SUBJECT_NOT_TRUSTED",
                 0x800B0003: "TRUST_E_SUBJECT_FORM_UNKNOWN",
                 0x80092026: "CRYPT_E_SECURITY_SETTINGS"}


def signed_release_file(suffix):
    [path] = glob.glob(os.path.join(SIGNED_RELEASE, "out", "VembraNotes-*-x64" + suffix))
    return path


class PerUserInstall(package_story.PackageStory):
    def setUp(self):
        super().setUp()
        self.install_dir = self.windows_variable("LOCALAPPDATA") + r"\Programs\Vembra Notes"
        self.program_files = [os.path.join(self.drive_c, name)
                              for name in ("Program Files", "Program Files (x86)")]
        self.program_files_before = [files_below(folder) for folder in self.program_files]
        # The signed release's files, as its zip holds them.
        signed = os.path.join(self.work, "signed")
        with zipfile.ZipFile(signed_release_file(".zip")) as archive:
            archive.extractall(signed)
        signed = os.path.join(signed, "Vembra Notes")
        self.signed_files = {relative: os.path.join(signed, relative)
                             for relative in files_below(signed)}
        self.build_files = expected_payload(
            os.environ["OBJDUMP"], os.environ["HOST_EXE"], os.environ["VEMBRA_MCP_EXE"],
            os.environ["RUNTIME_DIR"], os.path.join(self.drive_c, "windows", "system32"))

    def assert_installed(self, package, expected):
        """The files in the user's programs folder and nowhere else, one entry, this package's,
        and one shortcut, in the user's own Start menu."""
        self.assert_files(self.install_dir, expected)
        self.assertEqual([files_below(folder) for folder in self.program_files],
                         self.program_files_before, "nothing changes under Program Files")
        # Windows keeps a per-user product's entry in the user's hive; Wine 8 writes it to the
        # machine's. Either way there is exactly one.
        entries = {**self.product_entries(UNINSTALL_KEY),
                   **self.product_entries(USER_UNINSTALL_KEY)}
        self.assertEqual(list(entries), [package.product_code], "one entry, this package's")
        self.assert_entry(entries[package.product_code], package)
        shortcuts = self.shortcuts()
        self.assertEqual(len(shortcuts), 1, shortcuts)
        self.assertIn(os.sep + "users" + os.sep, shortcuts[0], "the user's Start menu")
        self.assert_shortcut(shortcuts[0], self.install_dir)

    def osslsigncode_verify(self, path):
        completed = subprocess.run(["osslsigncode", "verify", "-CAfile", CA_PEM, "-in", path],
                                   capture_output=True, text=True, timeout=120)
        return completed.returncode, completed.stdout + completed.stderr

    def windows_trust(self, path):
        """WinVerifyTrust's answer for a file of the prefix, by name where it is known."""
        completed = subprocess.run([WINE_RUN, os.environ["TRUST_CHECK"], "verify",
                                    system.windows_path(path)], env=self.env,
                                   stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                   timeout=120)
        self.assertEqual(completed.returncode, 0, completed.stderr)
        code = int(completed.stdout.strip(), 16)
        return TRUST_ANSWERS.get(code, "0x%08X" % code)

    def check_signatures(self):
        """Both installed programs verify against the test CA, and what Windows' own check
        says of the installed bridge, of a copy with one byte changed and of an unsigned one."""
        installed = self.linux_path(self.install_dir)
        for name in ("vembranotes.exe", "vembra_mcp.exe"):
            code, said = self.osslsigncode_verify(os.path.join(installed, name))
            self.assertEqual(code, 0, said)

        subprocess.run([WINE_RUN, os.environ["TRUST_CHECK"], "add-root",
                        system.windows_path(CA_DER)], env=self.env, stdin=subprocess.DEVNULL,
                       check=True, capture_output=True, timeout=120)
        bridge = os.path.join(installed, "vembra_mcp.exe")
        changed = os.path.join(self.work, "vembra_mcp_changed.exe")
        shutil.copyfile(bridge, changed)
        with open(changed, "r+b") as f:
            f.seek(os.path.getsize(changed) // 2)
            byte = f.read(1)
            f.seek(-1, os.SEEK_CUR)
            f.write(bytes([byte[0] ^ 0xFF]))
        answers = {"signed": self.windows_trust(bridge),
                   "one byte changed": self.windows_trust(changed),
                   "unsigned": self.windows_trust(os.environ["VEMBRA_MCP_EXE"])}
        print("WinVerifyTrust under Wine: %s" % answers)
        return answers

    def test_install_signed_run_upgrade_refuse_older_and_remove(self):
        current = Package(signed_release_file("-user.msi"))
        upgrade = Package(os.environ["NEXT_USER_MSI"])
        self.assertEqual(current.upgrade_code, upgrade.upgrade_code)
        self.assertNotEqual(current.upgrade_code, Package(os.environ["PACKAGE_MSI"]).upgrade_code,
                            "a product of its own beside the per-machine one")
        self.assertNotEqual(current.product_code, upgrade.product_code)

        code, log = self.msiexec("/i", current, "install")
        self.assertEqual(code, 0, log[-3000:])
        self.assert_installed(current, self.signed_files)
        # Wine 8 checks the digest and that a signature is there; it says "trusted" of a
        # signature from a CA that is not among its roots too.
        self.assertEqual(self.check_signatures(),
                         {"signed": "trusted", "one byte changed": "TRUST_E_BAD_DIGEST",
                          "unsigned": "TRUST_E_NOSIGNATURE"})

        store, store_bytes = self.run_installed_programs(self.install_dir)

        code, log = self.msiexec("/i", upgrade, "upgrade")
        self.assertEqual(code, 0, log[-3000:])
        self.assert_installed(upgrade, self.build_files)

        code, log = self.msiexec("/i", current, "downgrade")
        self.assertEqual(code, ERROR_INSTALL_FAILURE, log[-3000:])
        self.assertTrue(re.search(r"WIX_DOWNGRADE_DETECTED = " + re.escape(upgrade.product_code),
                                  log), log[-3000:])
        self.assert_installed(upgrade, self.build_files)

        self.assert_removal(upgrade, self.install_dir, store, store_bytes)


if __name__ == "__main__":
    unittest.main()
