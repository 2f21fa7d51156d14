#!/usr/bin/env python3
"""Process tests of the secure-store token source: the real vembra_mcp.exe under Wine with real
pipes, a real HTTP server on 127.0.0.1, and store files that secure_store_fixture_writer.exe
protects with DPAPI in the same Wine prefix.

Usage: secure_store_process_test.py --exe <vembra_mcp.exe> --writer <secure_store_fixture_writer.exe>
           --wine-run <build>/wine-run --prefix <Wine prefix> [unittest args]
"""

import os
import re
import shutil
import subprocess
import tempfile

import bridge_harness as harness
from shared_helpers import windows_path

WRITER = None
PREFIX = None
WINESERVER = shutil.which("wineserver", path="/usr/lib/wine:" + os.environ.get("PATH", ""))

SECRET = "s3cr3t"
STORE_TOKEN = "store s3cr3t token"  # spaces inside: it must travel unchanged
ENV_TOKEN = "env-s3cr3t"
OUTER = "vembra-mcp: failed to read token from OS secure store: "
REQUEST = b'{"jsonrpc":"2.0","id":1,"method":"ping"}\n'
REPLY = b'{"id":1,"jsonrpc":"2.0","result":{}}'


def wine_env():
    return dict(os.environ, WINEPREFIX=PREFIX, WINE_RUN_PREFIX=PREFIX, WINEDEBUG="-all")


def start_wineserver():
    """Keeps the prefix's wineserver and its background services alive for the whole class, so
    that each run of the bridge starts in about a second. The services are first started with
    no pipes of ours, or each captured run would wait for them to exit. True when this class
    started the server (and must stop it)."""
    env = wine_env()
    os.makedirs(PREFIX, exist_ok=True)
    subprocess.run([WINESERVER, "-w"], env=env, timeout=60)  # a server left by an earlier run
    started = subprocess.run([WINESERVER, "-p"], env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             timeout=60).returncode == 0
    subprocess.run([harness.WINE_RUN, "cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    return started


def answer(request):
    if request.method == "GET":
        return harness.http_answer(200, b'{"status":"ok"}')
    return harness.http_answer(200, REPLY)


# Plaintexts of stores that must fail, each holding the token where the JSON reader or the
# UTF-8 check stops, and the end of the message each must give. (The unit tests check every
# other failure for the token too.)
def failing_stores():
    token = STORE_TOKEN
    cut = '{"agent-api-token":"' + token + '\n"}'
    glued = '{"agent-api-token" "' + token + '"}'
    bad_utf8 = b'{"agent-api-token":"' + token.encode() + b'\xff"}'
    nul_junk = b'{"agent-api-token":"' + token.encode() + b'"}\0' + token.encode()
    return {
        "control_character_inside_token": (
            cut.encode(),
            "secure-store JSON is not an object: syntax error while parsing value - invalid "
            f"string: control character must be escaped at line 1 column {cut.index(chr(10)) + 1}"),
        # A NUL byte does not end the text: the token before it is not taken.
        "nul_then_junk_after_object": (
            nul_junk,
            f"secure-store JSON is not an object: unexpected NUL byte at line 1 column {nul_junk.index(0) + 1}"),
        "missing_separator_after_key": (
            glued.encode(),
            "secure-store JSON is not an object: syntax error while parsing object separator - "
            f"unexpected string literal; expected ':' at line 1 column {len(glued) - 1}"),
        "invalid_utf8_after_token": (
            bad_utf8,
            "DPAPI plaintext is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index "
            + str(bad_utf8.index(0xFF))),
    }


class SecureStoreProcessTest(harness.ProcessTestCase):
    @classmethod
    def setUpClass(cls):
        cls.wineserver_started = start_wineserver()
        cls.folder = tempfile.mkdtemp(prefix="securestore-process-")
        pairs = []

        def protect(name, plaintext, store):
            source = os.path.join(cls.folder, name + ".json")
            with open(source, "wb") as out:
                out.write(plaintext)
            pairs.extend([windows_path(source), store])

        good = ('{"other":{"agent-api-token":1},"agent-api-token":"' + STORE_TOKEN + '"}').encode()
        cls.store = os.path.join(cls.folder, "store.dat")
        protect("good", good, windows_path(cls.store))
        protect("default", good, "--default")
        cls.failing = {}
        for name, (plaintext, message) in failing_stores().items():
            store = os.path.join(cls.folder, name + ".dat")
            protect(name, plaintext, windows_path(store))
            cls.failing[name] = (windows_path(store), re.escape(message))
        # Not a blob at all: the plaintext itself, token and all, as the file.
        raw = os.path.join(cls.folder, "unprotected.dat")
        with open(raw, "wb") as out:
            out.write(good)
        cls.failing["unprotected_file"] = (
            windows_path(raw),
            re.escape(f"CryptUnprotectData on {windows_path(raw)}: ") +
            r"CryptUnprotectData failed \(LastError=[1-9]\d*\)")
        missing = windows_path(os.path.join(cls.folder, "missing.dat"))
        cls.failing["missing_file"] = (
            missing, re.escape(f"read {missing}: ") + r".+ \(os error 2\)")

        done = subprocess.run([harness.WINE_RUN, WRITER] + pairs, env=wine_env(), capture_output=True,
                              timeout=120)
        if done.returncode != 0:
            raise RuntimeError("fixture writer failed: " + done.stderr.decode(errors="replace"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)
        if cls.wineserver_started:
            subprocess.run([WINESERVER, "-k"], env=wine_env(), timeout=60)

    def run_with(self, server, stdin=b"", **env):
        variables = {"VEMBRA_HTTP_URL": server.url(), "VEMBRA_TOKEN": ENV_TOKEN,
                     "WINE_RUN_PREFIX": PREFIX}
        variables.update(env)
        return harness.run_bridge(variables, stdin)

    def test_store_token_sent_and_environment_token_ignored(self):
        for name, env in [
            ("override", {"VEMBRA_USE_KEYCHAIN": "1", "VEMBRA_SECURE_STORE_PATH": windows_path(self.store)}),
            ("default_path", {"VEMBRA_USE_KEYCHAIN": "1"}),
        ]:
            with self.subTest(name):
                server = self.serve(answer)
                code, out, err = self.run_with(server, REQUEST, **env)
                self.assertEqual((code, out, err), (0, REPLY + b"\n", b""))
                posts = server.recorded("POST")
                self.assertEqual([p.header("authorization") for p in posts], ["Bearer " + STORE_TOKEN])
                self.assertEqual(posts[0].body, REQUEST.rstrip(b"\n"))
                self.assertEqual([g.header("authorization") for g in server.recorded("GET")], [None])

    def test_store_failures_are_fatal_and_never_show_the_token(self):
        for name, (store, message) in sorted(self.failing.items()):
            with self.subTest(name):
                server = self.serve(answer)
                code, out, err = self.run_with(server, REQUEST, VEMBRA_USE_KEYCHAIN="1",
                                               VEMBRA_SECURE_STORE_PATH=store)
                self.assertEqual((code, out), (1, b""), err)
                self.assertRegex(err.decode(), "^" + re.escape(OUTER) + message + "\n$")
                self.assertNotIn(SECRET.encode(), err)
                # The start-up ends at the configuration: no probe, no fallback to VEMBRA_TOKEN.
                self.assertEqual(server.recorded(), [])


def main():
    global WRITER, PREFIX
    args, rest = harness.arguments("--writer", "--prefix")
    WRITER, PREFIX = args.writer, args.prefix
    harness.run_tests(rest)


if __name__ == "__main__":
    main()
