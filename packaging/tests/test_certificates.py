"""Throwaway certificates for the signing tests, from a CA of their own made with openssl in a
folder of the test's: a code-signing certificate valid now, one that expired years ago, and a
time-stamping certificate; the two code-signing ones as PKCS#12 files with one password in a
file. Also a time-stamp server (RFC 3161 over HTTP) on loopback that answers with openssl's own
replies.
"""
import http.server
import os
import subprocess
import tempfile
import threading

from certificate_authority import RSA_KEY, CertificateAuthority, openssl

SIGNER_SUBJECT = "/C=US/O=Pellumar LLC/CN=Pellumar LLC Test Signing"
PASSWORD = "correct horse battery staple"

CODE_SIGNING = ("basicConstraints=critical,CA:FALSE",
                "keyUsage=critical,digitalSignature",
                "extendedKeyUsage=codeSigning",
                "subjectKeyIdentifier=hash",
                "authorityKeyIdentifier=keyid")
TIME_STAMPING = ("basicConstraints=critical,CA:FALSE",
                 "keyUsage=critical,digitalSignature",
                 "extendedKeyUsage=critical,timeStamping")

TSA_CONFIG = """\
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


class TestCertificates:
    """Every file of the set, by path: ca_pem, ca_der, signer_p12, expired_p12, password_file,
    wrong_password_file, tsa_config."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        path = lambda name: os.path.join(folder, name)  # noqa: E731
        self.password_file = path("password.txt")
        with open(self.password_file, "w") as f:
            f.write(PASSWORD + "\n")
        self.wrong_password_file = path("wrong_password.txt")
        with open(self.wrong_password_file, "w") as f:
            f.write("not " + PASSWORD + "\n")

        ca = CertificateAuthority(folder, "ca", subject="/O=Vembra Test/CN=Vembra Test Root",
                                  days=30, key=RSA_KEY)
        self.ca_pem, self.ca_der = ca.cert, ca.der
        # Valid from yesterday, so that no clock difference makes it not yet valid.
        self.signer_p12 = self._pkcs12(ca.issue("signer", SIGNER_SUBJECT, CODE_SIGNING,
                                                "-1d", "+30d"))
        self.expired_p12 = self._pkcs12(ca.issue("expired", SIGNER_SUBJECT, CODE_SIGNING,
                                                 "20200101000000Z", "20200201000000Z"))
        ca.issue("tsa", "/O=Vembra Test/CN=Vembra Test Time Stamps", TIME_STAMPING,
                 "-1d", "+30d")
        with open(path("tsa_serial"), "w") as f:
            f.write("01\n")
        self.tsa_config = path("tsa.cnf")
        with open(self.tsa_config, "w") as f:
            f.write(TSA_CONFIG.format(folder=folder))

    def _pkcs12(self, issued):
        """The certificate and its key, with the CA's certificate, as a PKCS#12 file locked
        with the password."""
        certificate, key = issued
        p12 = os.path.splitext(certificate)[0] + ".p12"
        openssl("pkcs12", "-export", "-inkey", key, "-in", certificate, "-certfile", self.ca_pem,
                "-out", p12, "-passout", "file:" + self.password_file)
        return p12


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
