"""The release script on this build's files, as scripts/package.sh runs it: signed with a
throwaway CA's code-signing certificate and time-stamped by a loopback time-stamp server; its
signatures checked with osslsigncode; the failures that must stop it (wrong password, expired
certificate, unreachable time-stamp server, half the settings, a release folder that is not
https), each leaving the output folder as it was; and the unsigned release without a release
folder, the same bytes as the build's own packages and no manifests.

The signed release, with the package manager's manifests for RELEASE_FOLDER, stays in
SIGNED_RELEASE for the per-user install test and the manifests' test.

Environment (set by ctest): RELEASE_INPUTS (the build's inputs file), SIGNED_RELEASE (a folder
of the build tree, emptied here), RELEASE_FOLDER_URL, PACKAGE_MSI, PACKAGE_USER_MSI, PACKAGE_ZIP
(the build's own packages).
"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

import msi_summary
from shared_helpers import free_port
from test_certificates import PASSWORD, SIGNER_SUBJECT, TestCertificates, TimeStampServer

HERE = os.path.dirname(os.path.abspath(__file__))
RELEASE = os.path.join(HERE, "..", "release.py")
SIGNED_RELEASE = os.environ["SIGNED_RELEASE"]
PROGRAMS = ("vembranotes.exe", "vembra_mcp.exe")
# Where the signed release will be published.
RELEASE_FOLDER = os.environ["RELEASE_FOLDER_URL"]
MANIFESTS = ["winget/Pellumar.VembraNotes.installer.yaml",
             "winget/Pellumar.VembraNotes.locale.en-US.yaml", "winget/Pellumar.VembraNotes.yaml"]


def flip_byte(path, offset):
    with open(path, "r+b") as f:
        f.seek(offset)
        byte = f.read(1)
        f.seek(offset)
        f.write(bytes([byte[0] ^ 0xFF]))


def folder_state(folder):
    """Every file below a folder with its bytes' digest."""
    state = {}
    for base, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(base, name)
            with open(path, "rb") as f:
                state[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return state


class SignedRelease(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(SIGNED_RELEASE, ignore_errors=True)
        os.makedirs(SIGNED_RELEASE)
        cls.certificates = TestCertificates(os.path.join(SIGNED_RELEASE, "certificates"))
        cls.time_stamps = TimeStampServer(cls.certificates)
        cls.out = os.path.join(SIGNED_RELEASE, "out")
        cls.completed = cls.release(cls.out, dict(cls.signing(cls.certificates.signer_p12),
                                                  VEMBRA_RELEASE_URL=RELEASE_FOLDER))
        cls.time_stamped = cls.time_stamps.requests

    @classmethod
    def tearDownClass(cls):
        cls.time_stamps.close()

    @classmethod
    def signing(cls, certificate, password_file=None, timestamp_url=None):
        return {"VEMBRA_SIGN_CERT": certificate,
                "VEMBRA_SIGN_PASSWORD_FILE": password_file or cls.certificates.password_file,
                "VEMBRA_SIGN_TIMESTAMP_URL": timestamp_url or cls.time_stamps.url}

    @classmethod
    def release(cls, out, settings, temporary=None):
        """Runs the release script into `out` with the given settings (and nothing else of the
        test's own environment that could sign); its temporary files go to `temporary`."""
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("VEMBRA_SIGN_")
               and k not in ("VEMBRA_RELEASE_URL", "SOURCE_DATE_EPOCH")}
        env.update(settings)
        if temporary:
            env["TMPDIR"] = temporary
        return subprocess.run([sys.executable, RELEASE, "--inputs", os.environ["RELEASE_INPUTS"],
                               "--output-dir", out], env=env, capture_output=True, text=True,
                              timeout=600)

    def verify(self, path):
        completed = subprocess.run(["osslsigncode", "verify", "-CAfile", self.certificates.ca_pem,
                                    "-TSA-CAfile", self.certificates.ca_pem, "-in", path],
                                   capture_output=True, text=True, timeout=120)
        return completed.returncode, completed.stdout + completed.stderr

    def packages(self, out=None):
        out = out or self.out
        return sorted(name for name in os.listdir(out)
                      if name != "SHA256SUMS" and os.path.isfile(os.path.join(out, name)))

    def signed_programs(self, folder):
        """The two programs as the signed release's zip holds them, copied to `folder`."""
        [archive] = [n for n in self.packages() if n.endswith(".zip")]
        with zipfile.ZipFile(os.path.join(self.out, archive)) as z:
            for name in PROGRAMS:
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(z.read("Vembra Notes/" + name))
        return [os.path.join(folder, name) for name in PROGRAMS]

    def test_programs_and_packages_verify_with_the_test_ca_and_carry_a_time_stamp(self):
        self.assertEqual(self.completed.returncode, 0, self.completed.stderr)
        self.assertIn("signing as CN=Pellumar LLC Test Signing,O=Pellumar LLC,C=US",
                      self.completed.stdout)
        self.assertNotIn("unsigned", self.completed.stdout + self.completed.stderr)
        self.assertEqual([re.sub(r"\d+\.\d+\.\d+\+\d+", "V", n) for n in self.packages()],
                         ["VembraNotes-V-x64-user.msi", "VembraNotes-V-x64.msi",
                          "VembraNotes-V-x64.zip"])
        with tempfile.TemporaryDirectory() as folder:
            signed = self.signed_programs(folder) + [os.path.join(self.out, n)
                                                     for n in self.packages()
                                                     if n.endswith(".msi")]
            for path in signed:
                with self.subTest(os.path.basename(path)):
                    code, said = self.verify(path)
                    self.assertEqual(code, 0, said)
                    self.assertIn("Signature verification: ok", said)
                    self.assertIn("Timestamp Server Signature verification: ok", said)
                    # The publisher is the certificate's subject.
                    self.assertIn("Subject: " + SIGNER_SUBJECT, said)
        self.assertEqual(self.time_stamped, len(signed), "one time stamp for each signature")

    def test_a_copy_with_one_byte_changed_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            host, bridge = self.signed_programs(folder)
            user_msi = os.path.join(folder, "user.msi")
            shutil.copyfile(os.path.join(self.out, [n for n in self.packages()
                                                    if n.endswith("-user.msi")][0]), user_msi)
            # A byte of the program's code; a byte of the package's summary stream.
            with open(user_msi, "rb") as f:
                pieces = msi_summary.stream_pieces(f.read(), msi_summary.SUMMARY_STREAM)
            summary_offset = pieces[0][0] + 60
            for path, offset in ((host, 0x1000), (bridge, os.path.getsize(bridge) // 2),
                                 (user_msi, summary_offset)):
                with self.subTest(os.path.basename(path)):
                    self.assertEqual(self.verify(path)[0], 0, "verifies before the change")
                    flip_byte(path, offset)
                    code, said = self.verify(path)
                    self.assertNotEqual(code, 0, said)
                    self.assertIn("MISMATCH", said.upper())

    def test_checksums_list_every_package_and_manifest_with_its_digest(self):
        with open(os.path.join(self.out, "SHA256SUMS"), encoding="utf-8") as f:
            lines = f.read().splitlines()
        listed = {}
        for line in lines:
            match = re.fullmatch(r"([0-9a-f]{64})  (\S.*)", line)
            self.assertIsNotNone(match, line)
            listed[match.group(2)] = match.group(1)
        self.assertEqual(sorted(listed), sorted(self.packages() + MANIFESTS))
        for name, digest in listed.items():
            with open(os.path.join(self.out, name), "rb") as f:
                self.assertEqual(hashlib.sha256(f.read()).hexdigest(), digest, name)
        checked = subprocess.run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=self.out,
                                 capture_output=True, text=True, timeout=120)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_failures_stop_with_a_reason_and_leave_the_output_folder_alone(self):
        certificates = self.certificates
        closed_port = free_port()
        # Time-stamps both programs, then fails: the release stops at the first package.
        failing = TimeStampServer(certificates, answers=len(PROGRAMS))
        self.addCleanup(failing.close)
        cases = [
            ("wrong password", self.signing(certificates.signer_p12,
                                            certificates.wrong_password_file),
             "does not open the signing certificate"),
            ("expired certificate", self.signing(certificates.expired_p12),
             "expired on 2020-02-01"),
            ("unreachable time-stamp server",
             self.signing(certificates.signer_p12,
                          timestamp_url="http://127.0.0.1:%d/" % closed_port),
             "time-stamp server http://127.0.0.1:%d/ did not time-stamp" % closed_port),
            ("time-stamp server gone after the programs",
             self.signing(certificates.signer_p12, timestamp_url=failing.url),
             "did not time-stamp VembraNotes-"),
            ("password file without a certificate",
             {"VEMBRA_SIGN_PASSWORD_FILE": certificates.password_file},
             "VEMBRA_SIGN_PASSWORD_FILE is set but VEMBRA_SIGN_CERT is not"),
            ("certificate without a password file",
             {"VEMBRA_SIGN_CERT": certificates.signer_p12},
             "VEMBRA_SIGN_PASSWORD_FILE is not"),
            ("release folder over plain http",
             {"VEMBRA_RELEASE_URL": "http://downloads.example.com/vembra-notes/"},
             "is not an https URL"),
        ]
        for what, settings, reason in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as work:
                out, temporary = os.path.join(work, "out"), os.path.join(work, "tmp")
                os.makedirs(out)
                os.makedirs(temporary)
                with open(os.path.join(out, "from an earlier release.txt"), "w") as f:
                    f.write("kept")
                before = folder_state(out)
                completed = self.release(out, settings, temporary)
                self.assertEqual(completed.returncode, 1, completed.stdout + completed.stderr)
                self.assertIn(reason, completed.stderr)
                self.assertIn("nothing was written to", completed.stderr)
                self.assertEqual(folder_state(out), before)
                self.assertEqual(os.listdir(temporary), [], "no half-made file anywhere")
                self.assertNotIn(PASSWORD, completed.stdout + completed.stderr)

    def test_unsigned_release_says_so_once_and_is_the_builds_own_packages(self):
        with tempfile.TemporaryDirectory() as work:
            out = os.path.join(work, "out")
            # Manifests of an earlier release would describe other files.
            earlier = os.path.join(out, MANIFESTS[-1])
            os.makedirs(os.path.dirname(earlier))
            with open(earlier, "w") as f:
                f.write("PackageVersion: 0.9.0.1\n")
            completed = self.release(out, {})
            self.assertEqual(completed.returncode, 0, completed.stderr)
            for word in ("unsigned", "no package-manager manifests: VEMBRA_RELEASE_URL is not set"):
                said = [line for line in (completed.stdout + completed.stderr).splitlines()
                        if word in line]
                self.assertEqual(len(said), 1, completed.stdout + completed.stderr)
            self.assertEqual(sorted(os.listdir(out)), ["SHA256SUMS"] + self.packages(out),
                             "no winget/")
            # Made at another time in other folders, from the same files: the same bytes.
            for variable in ("PACKAGE_MSI", "PACKAGE_USER_MSI", "PACKAGE_ZIP"):
                built = os.environ[variable]
                with self.subTest(os.path.basename(built)):
                    with open(built, "rb") as f, \
                         open(os.path.join(out, os.path.basename(built)), "rb") as g:
                        self.assertTrue(f.read() == g.read(), "differs from the build's")
            code, said = self.verify(os.path.join(out, os.path.basename(os.environ["PACKAGE_MSI"])))
            self.assertNotEqual(code, 0)
            self.assertIn("has no signature", said)


if __name__ == "__main__":
    unittest.main()
