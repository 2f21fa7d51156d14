"""The harness of vembra_mcp.exe's process tests: the real program under Wine, with real pipes,
against a real HTTP server on 127.0.0.1 whose every answer the test decides. The test scripts
import it and call `arguments()` first, which reads where the program and the Wine runner are.
"""

import argparse
import os
import socket
import subprocess
import sys
import threading
import time
import unittest

from shared_helpers import loopback_listener, serve_connections

EXE = None
WINE_RUN = None

TOKEN = "tok en/+=\u00e9"  # a space and a non-ASCII letter: the token travels unchanged


def http_answer(status, body=b"", headers=(), reason="X", close=True):
    """One complete HTTP/1.1 answer as bytes, with its length declared."""
    head = [f"HTTP/1.1 {status} {reason}", f"Content-Length: {len(body)}"]
    head += ["Connection: close"] if close else []
    head += list(headers)
    return ("\r\n".join(head) + "\r\n\r\n").encode() + body


class Request:
    def __init__(self, method, path, version, headers, body):
        self.method, self.path, self.version = method, path, version
        self.headers, self.body = headers, body
        self.arrived = time.monotonic()
        self.answered = None

    def header(self, name):
        return self.headers.get(name.lower())


class AgentApi:
    """A loopback HTTP server. `answer(request)` gives the bytes to send (in one write) or a
    callable that takes the socket and does something else with it. `wrap(socket, number)`,
    when given, turns each accepted connection (numbered from 1) into the one to serve: a TLS
    server makes its handshake there, and a connection whose handshake fails is closed (what
    the server's side saw of it is kept in `handshake_failures`)."""

    def __init__(self, answer, port=0, keep_alive=False, wrap=None):
        self.answer = answer
        self.keep_alive = keep_alive  # serve further requests on a connection after answering
        self.wrap = wrap
        self.connections = 0
        self.requests = []
        self.handshake_failures = []
        self._lock = threading.Lock()
        self._listener = loopback_listener(port)
        self.port = self._listener.getsockname()[1]
        self._thread = threading.Thread(target=serve_connections,
                                        args=(self._listener, self._handle), daemon=True)
        self._thread.start()

    def url(self, path="/api/v1/mcp"):
        return f"http://127.0.0.1:{self.port}{path}"

    def close(self):
        try:
            self._listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self._listener.close()
        self._thread.join(5)

    def recorded(self, method=None):
        with self._lock:
            return [r for r in self.requests if method is None or r.method == method]

    def _handle(self, conn):
        with self._lock:
            self.connections += 1
            connection = self.connections
        if self.wrap:
            conn.settimeout(30)
            try:
                conn = self.wrap(conn, connection)
            except OSError as failure:  # ssl.SSLError among them: the client gave up on it
                with self._lock:
                    self.handshake_failures.append(f"connection {connection}: {failure!r}")
                conn.close()
                return
        with conn:
            while True:
                request = self._read_request(conn)
                if request is None:
                    return
                request.connection = connection
                with self._lock:
                    self.requests.append(request)
                answer = self.answer(request)
                request.answered = time.monotonic()
                if callable(answer):
                    answer(conn)
                else:
                    conn.sendall(answer)
                if not self.keep_alive:
                    return

    @staticmethod
    def _read_request(conn):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = conn.recv(65536)
            if not chunk:
                return None
            data += chunk
        head, body = data.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        method, path, version = lines[0].split(" ", 2)
        headers = {}
        for line in lines[1:]:
            name, value = line.split(":", 1)
            headers[name.strip().lower()] = value.strip()
        length = int(headers.get("content-length", "0"))
        while len(body) < length:
            chunk = conn.recv(1 << 20)
            if not chunk:
                return None
            body += chunk
        return Request(method, path, version, headers, body)


def bridge_process_env(env_vars):
    """The bridge's environment: this process's without any VEMBRA_ variable, Wine quiet, then
    `env_vars`."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("VEMBRA_")}
    env["WINEDEBUG"] = "-all"
    env.update(env_vars)
    return env


def run_bridge(env_vars, stdin=b"", timeout=90):
    """Runs the bridge to its end on `stdin`; its exit code, standard output and error."""
    done = subprocess.run([WINE_RUN, EXE], input=stdin, env=bridge_process_env(env_vars),
                          capture_output=True, timeout=timeout)
    return done.returncode, done.stdout, done.stderr


class ProcessTestCase(unittest.TestCase):
    def serve(self, answer, port=0, keep_alive=False):
        server = AgentApi(answer, port, keep_alive)
        self.addCleanup(server.close)
        return server

    def bridge_env(self, server, **extra):
        env = {"VEMBRA_HTTP_URL": server.url(), "VEMBRA_TOKEN": TOKEN}
        env.update(extra)
        return env

    def assert_fatal(self, result, line):
        code, out, err = result
        self.assertEqual((code, out), (1, b""), err)
        self.assertEqual(err.decode(), f"vembra-mcp: {line}\n")


def arguments(*options):
    """Reads --exe and --wine-run for this harness and the caller's own required `options`;
    returns them with the arguments left for unittest."""
    global EXE, WINE_RUN
    parser = argparse.ArgumentParser()
    for option in ("--exe", "--wine-run") + options:
        parser.add_argument(option, required=True)
    args, rest = parser.parse_known_args()
    EXE, WINE_RUN = args.exe, args.wine_run
    return args, rest


def run_tests(rest):
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
