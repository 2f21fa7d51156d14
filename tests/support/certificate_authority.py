"""A throwaway certificate authority made with openssl in a folder of the test's: a root that
issues certificates with the subject, dates and extensions each test asks for.

Files, for a CA named `name`: name.pem, name.der and name.key, its database in name-db/; for an
issued certificate `cert`: cert.pem and cert.key (with cert.csr and cert.ext beside them).
"""

import datetime
import os
import re
import subprocess

# Key kinds for the CA and everything it issues: P-256 keys are made at once, RSA where a
# consumer wants it.
EC_KEY = ("-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256")
RSA_KEY = ("-newkey", "rsa:2048")

# Takes each request's subject as it is (country and organisation optional) and copies none of
# its extensions: what a certificate carries comes from the issuer alone.
CONFIG = """\
[ca]
default_ca = this_ca
[this_ca]
database = {db}/index.txt
new_certs_dir = {db}
serial = {db}/serial
default_md = sha256
policy = any_name
unique_subject = no
copy_extensions = none
[any_name]
countryName = optional
organizationName = optional
commonName = supplied
"""


def openssl(*arguments):
    """Runs openssl; returns what it printed, or raises with what it said."""
    completed = subprocess.run(["openssl", *arguments], capture_output=True, text=True,
                               timeout=120)
    if completed.returncode != 0:
        raise RuntimeError("openssl %s failed: %s" % (arguments[0], completed.stderr))
    return completed.stdout


def openssl_date(when):
    """Days from now ("-1d", "+30d"), or a fixed time already in openssl's form
    ("20200101000000Z")."""
    match = re.fullmatch(r"([+-]\d+)d", when)
    if not match:
        return when
    moment = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(days=int(match.group(1)))
    return moment.strftime("%Y%m%d%H%M%SZ")


class CertificateAuthority:
    """A root CA valid from now for `days`; `cert`, `der` and `key` are its files."""

    def __init__(self, folder, name, subject=None, days=2, key=EC_KEY):
        self.folder, self.key_kind = folder, key
        db = os.path.join(folder, name + "-db")
        os.makedirs(db)
        open(os.path.join(db, "index.txt"), "w").close()
        with open(os.path.join(db, "serial"), "w") as serial:
            serial.write("1000\n")
        self.config = os.path.join(folder, name + ".cnf")
        with open(self.config, "w") as config:
            config.write(CONFIG.format(db=db))
        self.cert, self.der, self.key = (os.path.join(folder, name + suffix)
                                         for suffix in (".pem", ".der", ".key"))
        openssl("req", "-x509", *key, "-nodes", "-keyout", self.key, "-out", self.cert,
                "-subj", subject or f"/CN={name}", "-days", str(days),
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        openssl("x509", "-in", self.cert, "-outform", "DER", "-out", self.der)

    def issue(self, name, subject, extensions, start="-1d", end="+1d"):
        """Signs a certificate for a new key with `subject`, the `extensions` (lines in
        openssl's x509v3 form) and the dates `start` and `end` (see openssl_date); returns the
        paths of its certificate and its key."""
        path = lambda suffix: os.path.join(self.folder, name + suffix)  # noqa: E731
        with open(path(".ext"), "w") as ext:
            ext.write("".join(line + "\n" for line in extensions))
        openssl("req", *self.key_kind, "-nodes", "-keyout", path(".key"), "-out", path(".csr"),
                "-subj", subject)
        openssl("ca", "-batch", "-config", self.config, "-cert", self.cert, "-keyfile", self.key,
                "-in", path(".csr"), "-out", path(".pem"), "-notext", "-extfile", path(".ext"),
                "-startdate", openssl_date(start), "-enddate", openssl_date(end))
        return path(".pem"), path(".key")
