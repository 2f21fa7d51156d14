#!/usr/bin/env python3
"""The real vembra_mcp.exe under Wine against the agent API served over TLS on loopback, with a
CA and certificates that `openssl` makes for this run. The CA is trusted in a copy of the test
prefix only (a tiny Windows program adds it to the current user's root store there); the
shared prefix never trusts it.

Usage: tls_test.py --exe <vembra_mcp.exe> --wine-run <build>/wine-run
                   --trust-tool <trust_check.exe> --prefix <build>/wineprefix [unittest args]
"""

import os
import re
import shutil
import ssl
import subprocess
import tempfile

import bridge_harness as harness
from bridge_harness import TOKEN, AgentApi, ProcessTestCase, http_answer, run_bridge
from certificate_authority import CertificateAuthority
from wine_prefix_copy import copy_prefix

ARGS = None
WORK = None  # the run's folder: certificates and the prefix copy
CERTS = {}  # name -> (certificate file, key file)
LOOPBACK = ["localhost", "127.0.0.1"]  # the names a server certificate needs for this machine


def issue_server_certificate(ca, name, dns_names, start="-1d", end="+1d", usage="serverAuth"):
    """A server certificate for the DNS names given (the first one also its common name)."""
    CERTS[name] = ca.issue(name, f"/CN={dns_names[0]}", [
        "basicConstraints=critical,CA:FALSE",
        "keyUsage=critical,digitalSignature",
        f"extendedKeyUsage={usage}",
        "subjectAltName=" + ",".join("DNS:" + n for n in dns_names)], start, end)


def server_context(name):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(*CERTS[name])
    return context


def wineserver(*args):
    server = shutil.which("wineserver", path="/usr/lib/wine:" + os.environ.get("PATH", ""))
    subprocess.run([server, *args], check=False)


def setUpModule():
    global WORK
    WORK = tempfile.mkdtemp(prefix="bridge-tls-")
    try:
        prepare()
    except BaseException:
        tearDownModule()  # unittest skips it when this fails
        raise


def prepare():
    certs = os.path.join(WORK, "certs")
    os.makedirs(certs)
    trusted = CertificateAuthority(certs, "trusted-ca")
    issue_server_certificate(trusted, "good", LOOPBACK)
    issue_server_certificate(trusted, "expired", LOOPBACK, "20200101000000Z", "20200102000000Z")
    issue_server_certificate(trusted, "not-yet-valid", LOOPBACK,
                             "20990101000000Z", "20990102000000Z")
    issue_server_certificate(trusted, "other-name", ["other.invalid"])
    issue_server_certificate(trusted, "client-only", LOOPBACK, usage="clientAuth")
    issue_server_certificate(CertificateAuthority(certs, "unknown-ca"), "untrusted", LOOPBACK)

    # The prefix copy gets a wineserver of its own for the whole module, as the shared one has.
    prefix = os.path.join(WORK, "prefix")
    subprocess.run([ARGS.wine_run, "cmd", "/c", "exit"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)  # the shared prefix exists before it is copied
    copy_prefix(ARGS.prefix, prefix, ignore=shutil.ignore_patterns("*.lock"))
    os.environ["WINE_RUN_PREFIX"] = os.environ["WINEPREFIX"] = prefix
    wineserver("-p")
    subprocess.run([ARGS.wine_run, ARGS.trust_tool, "add-root", trusted.der], check=True)


def tearDownModule():
    if WORK and os.environ.get("WINEPREFIX", "").startswith(WORK):
        wineserver("-k")
        wineserver("-w")
    shutil.rmtree(WORK, ignore_errors=True)


def echo(request):
    if request.method == "GET":
        return http_answer(200, b'{"status":"ok"}')
    if b'"method":"nothing"' in request.body:
        return http_answer(202)
    return http_answer(200, request.body)


def error_reply(id_json, failure):
    return ('{"error":{"code":-32000,"message":"vembra-mcp forward error: ' + failure +
            '"},"id":' + id_json + ',"jsonrpc":"2.0"}')


# What each bad certificate makes the bridge say, as Wine reports it: Wine's WinHTTP fails
# every certificate check with the same code and no secure-failure flags, so the generic text
# is all it can tell.
BAD_CERTIFICATES = {
    "untrusted": "TLS handshake failed",
    "expired": "TLS handshake failed",
    "not-yet-valid": "TLS handshake failed",
    "other-name": "TLS handshake failed",
    "client-only": "TLS handshake failed",
}
# Then the system's text for the code (Wine has none for WinHTTP's codes: the number alone).
TLS_FAILURE = r"Connection Failed: {detail}: (?:[^\n]+ \()?os error 121\d\d\)?"


class TlsTest(ProcessTestCase):
    def serve_tls(self, answer, certificate_for_connection):
        """The agent API over TLS; `certificate_for_connection(n)` names the certificate that
        the n-th connection gets."""
        def wrap(conn, number):
            return server_context(certificate_for_connection(number)).wrap_socket(conn, server_side=True)
        server = AgentApi(answer, wrap=wrap)
        self.addCleanup(server.close)
        return server

    def test_trusted_sessions_for_both_loopback_names(self):
        long_line = b'{"id":"long","method":"echo","pad":"' + b"x" * (1 << 20) + b'"}'
        lines = [b'{"jsonrpc":"2.0","id":1,"method":"initialize"}',
                 b'{"jsonrpc":"2.0","method":"nothing"}',
                 b'{"jsonrpc":"2.0","id":2,"method":"nothing"}',
                 long_line]
        for host in ("localhost", "127.0.0.1"):
            with self.subTest(host):
                server = self.serve_tls(echo, lambda n: "good")
                url = f"https://{host}:{server.port}/api/v1/mcp"
                code, out, err = run_bridge({"VEMBRA_HTTP_URL": url, "VEMBRA_TOKEN": TOKEN},
                                            b"\n".join(lines) + b"\n")
                self.assertEqual((code, err), (0, b""), server.handshake_failures)
                self.assertEqual(out.split(b"\n"), [
                    lines[0], error_reply("2", "backend HTTP 202 with an empty body").encode(),
                    long_line, b""])
                probe, *posts = server.recorded()
                self.assertIsNone(probe.header("authorization"))
                self.assertEqual([r.body for r in posts], lines)
                for r in posts:
                    self.assertEqual(r.header("authorization").encode("latin-1"), ("Bearer " + TOKEN).encode())

    def test_bad_certificates_stop_the_bridge_before_any_request(self):
        for name, detail in BAD_CERTIFICATES.items():
            with self.subTest(name):
                server = self.serve_tls(echo, lambda n, name=name: name)
                url = f"https://localhost:{server.port}/api/v1/mcp"
                status = url.replace("/api/v1/mcp", "/api/v1/status")
                code, out, err = run_bridge({"VEMBRA_HTTP_URL": url, "VEMBRA_TOKEN": TOKEN},
                                            b'{"id":1,"method":"m"}\n')
                self.assertEqual((code, out), (1, b""), err)
                self.assertRegex(err.decode(), "^" + re.escape(
                    f"vembra-mcp: Vembra Notes is not reachable at {status}: {status}: ") +
                    TLS_FAILURE.format(detail=re.escape(detail)) + "\n$")
                self.assertEqual(server.recorded(), [], "no request got through")
                self.assertGreaterEqual(server.connections, 1, "the bridge did connect")

    def test_certificate_that_turns_bad_mid_session(self):
        # Connection 1 is the probe, 2 the first message; every later one meets an expired
        # certificate.
        server = self.serve_tls(echo, lambda n: "good" if n <= 2 else "expired")
        url = f"https://localhost:{server.port}/api/v1/mcp"
        code, out, err = run_bridge({"VEMBRA_HTTP_URL": url, "VEMBRA_TOKEN": TOKEN},
                                    b'{"id":1,"method":"a"}\n{"id":2,"method":"b"}\n')
        self.assertEqual((code, err), (0, b""), server.handshake_failures)
        first, second, rest = out.decode().split("\n")
        self.assertEqual((first, rest), ('{"id":1,"method":"a"}', ""))
        self.assertRegex(second, "^" + re.escape(
            '{"error":{"code":-32000,"message":"vembra-mcp forward error: HTTP error: ' + url + ": ") +
            TLS_FAILURE.format(detail=re.escape(BAD_CERTIFICATES["expired"])) +
            re.escape('"},"id":2,"jsonrpc":"2.0"}') + "$")
        self.assertEqual([r.body for r in server.recorded("POST")], [b'{"id":1,"method":"a"}'])

    def test_redirect_from_https_to_http_is_not_followed(self):
        plain = self.serve(lambda r: http_answer(200, b'{"from":"plain"}'))

        def answer(request):
            if request.method == "GET":
                return http_answer(200, b"ready")
            return http_answer(307, b"moved", headers=[f"Location: {plain.url()}"])

        server = self.serve_tls(answer, lambda n: "good")
        url = f"https://127.0.0.1:{server.port}/api/v1/mcp"
        code, out, err = run_bridge({"VEMBRA_HTTP_URL": url, "VEMBRA_TOKEN": TOKEN},
                                    b'{"id":1,"method":"m"}\n')
        self.assertEqual((code, err), (0, b""), server.handshake_failures)
        self.assertEqual(out.decode(), error_reply("1", "backend HTTP 307: moved") + "\n")
        self.assertEqual(plain.recorded(), [], "nothing went out in the clear")


def main():
    global ARGS
    ARGS, rest = harness.arguments("--trust-tool", "--prefix")
    harness.run_tests(rest)


if __name__ == "__main__":
    main()
