"""Authenticode signatures with Debian's osslsigncode, from a PKCS#12 certificate whose password
sits in a file. The password is never on a command line or in an environment: both tools get
the file's path and read it themselves.
"""
import datetime
import os
import re
import subprocess

# How long one signature may take, time-stamp server included.
SIGN_TIMEOUT_SECONDS = 120
CERTIFICATE_DATE = "%b %d %H:%M:%S %Y GMT"
# OpenSSL's own error lines ("40A0...:error:11800071:...") say the same again, less readably.
OPENSSL_TRACE = re.compile(r"^[0-9A-F]{8,}:error:")


class SigningError(Exception):
    pass


def _plain_lines(text):
    return [line.strip() for line in text.splitlines()
            if line.strip() and not OPENSSL_TRACE.match(line.strip())]


class Signer:
    def __init__(self, certificate, password_file, timestamp_url=None,
                 osslsigncode="osslsigncode", openssl="openssl"):
        self.certificate = certificate
        self.password_file = password_file
        self.timestamp_url = timestamp_url or None
        self.osslsigncode = osslsigncode
        self.openssl = openssl

    def _openssl(self, arguments, stdin=None):
        return subprocess.run([self.openssl, *arguments], input=stdin, capture_output=True,
                              text=True, timeout=60, env=dict(os.environ, LC_ALL="C"))

    def check(self, now=None):
        """The signer's subject, once the certificate opens with the password and is valid
        now; a SigningError that says why otherwise."""
        for path, what in ((self.certificate, "certificate"),
                           (self.password_file, "password file")):
            if not os.path.isfile(path):
                raise SigningError("the signing %s %s does not exist" % (what, path))
        # -legacy also opens files protected the older way (RC2, 3DES), as osslsigncode does.
        opened = self._openssl(["pkcs12", "-in", self.certificate, "-legacy", "-nokeys",
                                "-clcerts", "-passin", "file:" + self.password_file])
        if opened.returncode != 0:
            if "invalid password" in opened.stderr or "mac verify failure" in opened.stderr:
                raise SigningError("the password in %s does not open the signing certificate %s"
                                   % (self.password_file, self.certificate))
            raise SigningError("cannot read the signing certificate %s as PKCS#12: %s"
                               % (self.certificate, "; ".join(_plain_lines(opened.stderr)[:2])))
        if "BEGIN CERTIFICATE" not in opened.stdout:
            raise SigningError("the signing certificate %s holds no certificate with its key"
                               % self.certificate)
        described = self._openssl(["x509", "-noout", "-subject", "-nameopt", "RFC2253",
                                   "-startdate", "-enddate"], stdin=opened.stdout)
        fields = dict(line.split("=", 1) for line in described.stdout.splitlines() if "=" in line)
        try:
            subject = fields["subject"].strip()
            valid_from = datetime.datetime.strptime(fields["notBefore"], CERTIFICATE_DATE)
            valid_to = datetime.datetime.strptime(fields["notAfter"], CERTIFICATE_DATE)
        except (KeyError, ValueError):
            raise SigningError("cannot read the dates of the signing certificate %s"
                               % self.certificate) from None
        now = now or datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
        if now > valid_to:
            raise SigningError("the signing certificate %s (%s) expired on %s UTC"
                               % (self.certificate, subject, valid_to))
        if now < valid_from:
            raise SigningError("the signing certificate %s (%s) is not valid before %s UTC"
                               % (self.certificate, subject, valid_from))
        return subject

    def sign(self, path, description):
        """Signs the file in place; the file is either signed or as it was."""
        signed = path + ".signed"
        command = [self.osslsigncode, "sign", "-pkcs12", self.certificate,
                   "-readpass", self.password_file, "-n", description, "-h", "sha256"]
        if self.timestamp_url:
            command += ["-ts", self.timestamp_url]
        command += ["-in", path, "-out", signed]
        try:
            completed = subprocess.run(command, capture_output=True, text=True,
                                       timeout=SIGN_TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            self._remove(signed)
            raise SigningError("signing %s took longer than %d s%s"
                               % (os.path.basename(path), SIGN_TIMEOUT_SECONDS,
                                  " (time-stamp server %s)" % self.timestamp_url
                                  if self.timestamp_url else "")) from None
        if completed.returncode != 0 or not os.path.isfile(signed):
            self._remove(signed)
            said = _plain_lines(completed.stderr + "\n" + completed.stdout)
            if self.timestamp_url and any("timestamp" in line.lower() for line in said):
                raise SigningError("the time-stamp server %s did not time-stamp %s: %s"
                                   % (self.timestamp_url, os.path.basename(path),
                                      "; ".join(line for line in said
                                                if line.startswith("HTTP failure")) or said[0]))
            raise SigningError("osslsigncode could not sign %s (exit %d): %s"
                               % (os.path.basename(path), completed.returncode,
                                  "; ".join(said[:3])))
        os.replace(signed, path)

    @staticmethod
    def _remove(path):
        if os.path.exists(path):
            os.remove(path)
