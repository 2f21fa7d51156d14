"""The per-machine package as an administrator and a user meet it, under Wine, in a prefix of
its own: a silent install of this build's version; the installed files, shortcut and Apps &
features entry; the installed host started from C:\\Program Files\\Vembra Notes with its token
stored, and an MCP SDK session through the installed bridge with that token; the next version
over it; the older version refused over the newer; the silent removal, which keeps the user's
data.

Environment (set by ctest): WINE_RUN, WINE_PREFIX (the build tree's prefix, copied), PACKAGE_MSI
and NEXT_MSI (this build's files as this version and as the next), HOST_EXE, VEMBRA_MCP_EXE,
RUNTIME_DIR (where the build's platform files are), HOST_ICON, OBJDUMP, NODE.
"""
import os
import unittest

import package_story
import wine_registry as registry
from expected_payload import expected_payload
from package_story import ERROR_INSTALL_FAILURE, UNINSTALL_KEY_32, WINE_RUN, Package

INSTALL_DIR = r"C:\Program Files\Vembra Notes"
PRODUCTS_KEY = r"HKLM\Software\Classes\Installer\Products"
UPGRADE_CODES_KEY = r"HKLM\Software\Classes\Installer\UpgradeCodes"


class InstallUpgradeRemove(package_story.PackageStory):
    def setUp(self):
        super().setUp()
        self.expected = expected_payload(
            os.environ["OBJDUMP"], os.environ["HOST_EXE"], os.environ["VEMBRA_MCP_EXE"],
            os.environ["RUNTIME_DIR"], os.path.join(self.drive_c, "windows", "system32"))

    def assert_installed(self, package):
        """Exactly this build's files in the install folder, one Start menu shortcut, and one
        Apps & features entry, this package's."""
        self.assert_files(INSTALL_DIR, self.expected)

        entries = self.product_entries()
        self.assertEqual(list(entries), [package.product_code], "one entry, this package's")
        self.assert_entry(entries[package.product_code], package)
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
        self.assert_shortcut(shortcuts[0], INSTALL_DIR)

    def test_install_run_upgrade_refuse_older_and_remove(self):
        current = Package(os.environ["PACKAGE_MSI"])
        upgrade = Package(os.environ["NEXT_MSI"])
        self.assertEqual(current.upgrade_code, upgrade.upgrade_code)
        self.assertNotEqual(current.product_code, upgrade.product_code)

        code, log = self.msiexec("/i", current, "install")
        self.assertEqual(code, 0, log[-3000:])
        self.assert_installed(current)

        store, store_bytes = self.run_installed_programs(INSTALL_DIR)

        code, log = self.msiexec("/i", upgrade, "upgrade")
        self.assertEqual(code, 0, log[-3000:])
        self.assert_installed(upgrade)

        code, log = self.msiexec("/i", current, "downgrade")
        self.assertEqual(code, ERROR_INSTALL_FAILURE, log[-3000:])
        self.assertIn("WIX_DOWNGRADE_DETECTED = " + upgrade.product_code, log)
        self.assert_installed(upgrade)

        self.assert_removal(upgrade, INSTALL_DIR, store, store_bytes)


if __name__ == "__main__":
    unittest.main()
