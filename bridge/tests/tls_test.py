#!/usr/bin/env python3
"""The real vembra_mcp.exe under Wine against the agent API served over TLS on loopback, with a
CA and certificates that `openssl` makes for this run. The CA is trusted in a private prefix
only (a tiny Windows program adds it to the current user's root store there); the
shared prefix never trusts it.

Usage: tls_test.py --exe <vembra_mcp.exe> --wine-run <build>/wine-run
                   --trust-tool <trust_check.exe> --prefix <build>/wineprefix [unittest args]
"""

import hashlib
import os
import re
import shutil
import ssl
import subprocess
import tempfile
import time

import bridge_harness as harness
from bridge_harness import TOKEN, AgentApi, ProcessTestCase, http_answer, run_bridge
from certificate_authority import CertificateAuthority
from wine_prefix_copy import make_private_prefix, registry_problem

ARGS = None
WORK = None  # the run's folder: certificates and the prefix copy
CERTS = {}  # name -> (certificate file, key file)
TRUSTED_CA_DER = None  # the CA that the private prefix trusts
COPIED_REGISTRY = None  # what the private prefix's registry files lacked when copied, if anything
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
    global TRUSTED_CA_DER
    trusted = CertificateAuthority(certs, "trusted-ca")
    TRUSTED_CA_DER = trusted.der
    issue_server_certificate(trusted, "good", LOOPBACK)
    issue_server_certificate(trusted, "expired", LOOPBACK, "20200101000000Z", "20200102000000Z")
    issue_server_certificate(trusted, "not-yet-valid", LOOPBACK,
                             "20990101000000Z", "20990102000000Z")
    issue_server_certificate(trusted, "other-name", ["other.invalid"])
    issue_server_certificate(trusted, "client-only", LOOPBACK, usage="clientAuth")
    issue_server_certificate(CertificateAuthority(certs, "unknown-ca"), "untrusted", LOOPBACK)

    # The private prefix gets a wineserver of its own for the whole module, as the shared one
    # has; it is made from the copy source, never from the shared prefix, whose wineserver may
    # not have written its registry yet.
    prefix = make_private_prefix(ARGS.wine_run, ARGS.prefix, os.path.join(WORK, "prefix"))
    global COPIED_REGISTRY
    COPIED_REGISTRY = registry_problem(prefix) or "whole"
    os.environ["WINE_RUN_PREFIX"] = os.environ["WINEPREFIX"] = prefix
    wineserver("-p")
    subprocess.run([ARGS.wine_run, ARGS.trust_tool, "add-root", trusted.der], check=True)


def registry_keys(key):
    """The names of the subkeys of a registry key in the private prefix, as `reg query` lists
    them (its running wineserver's view, written out or not)."""
    listed = subprocess.run([ARGS.wine_run, "reg", "query", key], capture_output=True, text=True,
                            errors="replace", timeout=120)
    below = key.split("\\", 1)[1].upper() + "\\"  # `reg` spells the root key out in full
    names = []
    for line in listed.stdout.splitlines():
        path = line.strip().split("\\", 1)
        if len(path) == 2 and path[1].upper().startswith(below):
            names.append(path[1][len(below):])
    return names


def prefix_trust():
    """What the private prefix holds that a trusted session needs, for a failure message: the
    test's CA in the user's root store, and the crypto providers that verify a chain."""
    with open(TRUSTED_CA_DER, "rb") as der:
        thumbprint = hashlib.sha1(der.read()).hexdigest().upper()
    roots = registry_keys(r"HKCU\Software\Microsoft\SystemCertificates\Root\Certificates")
    providers = registry_keys(r"HKLM\Software\Microsoft\Cryptography\Defaults\Provider")
    holds = "holds" if thumbprint in (name.upper() for name in roots) else "lacks"
    return ("the private prefix %s the test's CA among %d user roots, has %d crypto providers, "
            "and its registry as copied was %s" % (holds, len(roots), len(providers), COPIED_REGISTRY))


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
    def run_session(self, url, stdin):
        """The bridge against `url`: its exit code, output, error output and seconds taken."""
        started = time.monotonic()
        code, out, err = run_bridge({"VEMBRA_HTTP_URL": url, "VEMBRA_TOKEN": TOKEN}, stdin)
        return code, out, err, time.monotonic() - started

    def assert_session_ended_well(self, code, err, seconds, server):
        """A session that must succeed; when it does not, the message says what the server saw
        of the handshakes, whether the prefix trusts the CA, and how long the bridge took: a
        handshake not done within the probe's 3 s fails as 12157 too, as a refused one does."""
        if (code, err) != (0, b""):
            self.fail("exit %d, %r after %.1f s; the server's handshake failures: %s; %s" % (
                code, err, seconds, server.handshake_failures, prefix_trust()))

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
                code, out, err, seconds = self.run_session(url, b"\n".join(lines) + b"\n")
                self.assert_session_ended_well(code, err, seconds, server)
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
        code, out, err, seconds = self.run_session(url, b'{"id":1,"method":"a"}\n{"id":2,"method":"b"}\n')
        self.assert_session_ended_well(code, err, seconds, server)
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
        code, out, err, seconds = self.run_session(url, b'{"id":1,"method":"m"}\n')
        self.assert_session_ended_well(code, err, seconds, server)
        self.assertEqual(out.decode(), error_reply("1", "backend HTTP 307: moved") + "\n")
        self.assertEqual(plain.recorded(), [], "nothing went out in the clear")


def main():
    global ARGS
    ARGS, rest = harness.arguments("--trust-tool", "--prefix")
    harness.run_tests(rest)


if __name__ == "__main__":
    main()
