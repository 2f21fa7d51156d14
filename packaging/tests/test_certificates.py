"""Throwaway certificates for the signing tests, made with openssl in a folder of the test's:
a CA, a code-signing certificate valid now, one that expired years ago, and a time-stamping
certificate; the two code-signing ones as PKCS#12 files with one password in a file. Also a
time-stamp server (RFC 3161 over HTTP) on loopback that answers with openssl's own replies.
"""
import datetime
import http.server
import os
import subprocess
import tempfile
import threading

SIGNER_SUBJECT = "/C=US/O=Pellumar LLC/CN=Pellumar LLC Test Signing"
PASSWORD = "correct horse battery staple"

CA_CONFIG = """\
[ca]
default_ca = test_ca
[test_ca]
database = {folder}/index.txt
new_certs_dir = {folder}
serial = {folder}/serial
default_md = sha256
policy = any_name
unique_subject = no
copy_extensions = none
[any_name]
countryName = optional
organizationName = optional
commonName = supplied
[code_signing]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[time_stamping]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
[tsa]
default_tsa = test_tsa
[test_tsa]
serial = {folder}/tsa_serial
signer_cert = {folder}/tsa.pem
certs = {folder}/ca.pem
signer_key = {folder}/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
"""


def _openssl(*arguments, cwd=None):
    completed = subprocess.run(["openssl", *arguments], capture_output=True, text=True,
                               timeout=120, cwd=cwd)
    if completed.returncode != 0:
        raise RuntimeError("openssl %s failed: %s" % (arguments[0], completed.stderr))
    return completed.stdout


class TestCertificates:
    """Every file of the set, by path: ca_pem, ca_der, signer_p12, expired_p12, password_file,
    wrong_password_file, tsa_config."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        path = lambda name: os.path.join(folder, name)  # noqa: E731
        with open(path("index.txt"), "w"):
            pass
        for name in ("serial", "tsa_serial"):
            with open(path(name), "w") as f:
                f.write("01\n")
        self.config = path("ca.cnf")
        with open(self.config, "w") as f:
            f.write(CA_CONFIG.format(folder=folder))
        self.tsa_config = self.config
        self.password_file = path("password.txt")
        with open(self.password_file, "w") as f:
            f.write(PASSWORD + "\n")
        self.wrong_password_file = path("wrong_password.txt")
        with open(self.wrong_password_file, "w") as f:
            f.write("not " + PASSWORD + "\n")

        self.ca_pem, self.ca_der = path("ca.pem"), path("ca.der")
        _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path("ca.key"),
                 "-out", self.ca_pem, "-days", "30", "-subj", "/O=Vembra Test/CN=Vembra Test Root",
                 "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        _openssl("x509", "-in", self.ca_pem, "-outform", "DER", "-out", self.ca_der)
        # Valid from yesterday, so that no clock difference makes it not yet valid.
        self.signer_p12 = self._issue("signer", SIGNER_SUBJECT, "code_signing",
                                      ("-days", "30", "-startdate", _yesterday()))
        self.expired_p12 = self._issue("expired", SIGNER_SUBJECT, "code_signing",
                                       ("-startdate", "20200101000000Z",
                                        "-enddate", "20200201000000Z"))
        self._issue("tsa", "/O=Vembra Test/CN=Vembra Test Time Stamps", "time_stamping",
                    ("-days", "30", "-startdate", _yesterday()))

    def _issue(self, name, subject, extensions, validity):
        """Issues a certificate from the CA; returns its PKCS#12 file."""
        key, request = (os.path.join(self.folder, name + suffix) for suffix in (".key", ".csr"))
        certificate = os.path.join(self.folder, name + ".pem")
        _openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", request,
                 "-subj", subject)
        _openssl("ca", "-batch", "-config", self.config, "-cert", self.ca_pem,
                 "-keyfile", os.path.join(self.folder, "ca.key"), "-in", request,
                 "-out", certificate, "-extensions", extensions, "-notext", *validity)
        p12 = os.path.join(self.folder, name + ".p12")
        _openssl("pkcs12", "-export", "-inkey", key, "-in", certificate, "-certfile", self.ca_pem,
                 "-out", p12, "-passout", "file:" + self.password_file)
        return p12


def _yesterday():
    when = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(days=1)
    return when.strftime("%Y%m%d%H%M%SZ")


class TimeStampServer:
    """An RFC 3161 time-stamp server on loopback, in a thread of the test process; `requests`
    counts the requests it answered. Given `answers`, it fails every request after that many
    with 503, as a server that goes away in the middle of a release."""

    def __init__(self, certificates, answers=None):
        server = self
        self.requests = 0

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                if answers is not None and server.requests >= answers:
                    self.send_error(503)
                    return
                with tempfile.NamedTemporaryFile(dir=certificates.folder, suffix=".tsq") as f:
                    f.write(query)
                    f.flush()
                    reply = subprocess.run(
                        ["openssl", "ts", "-reply", "-config", certificates.tsa_config,
                         "-section", "test_tsa", "-queryfile", f.name],
                        capture_output=True, timeout=60).stdout
                server.requests += 1
                self.send_response(200 if reply else 500)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()
