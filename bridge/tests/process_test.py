#!/usr/bin/env python3
"""Process tests of vembra_mcp.exe: the real program under Wine, with real pipes, against a
real HTTP server on 127.0.0.1 whose every answer the test decides (bridge_harness.py).

Usage: process_test.py --exe <vembra_mcp.exe> --wine-run <build>/wine-run [unittest args]
"""

import json
import os
import re
import subprocess
import threading
import time

import bridge_harness as harness
from bridge_harness import (TOKEN, AgentApi, ProcessTestCase, bridge_process_env, http_answer,
                            run_bridge)
from shared_helpers import free_port

# Server delays whose length is what the tests check (they stand in for no condition):
SLOW_ANSWER_S = 0.4  # the first answer comes late; a relay that did not wait for it would reorder
PAST_THE_PROBE_DEADLINE_S = 5  # the start-up probe gives up after 3 s
PAST_THE_RELAY_DEADLINE_S = 40  # a forwarded message gives up after 30 s
RAW_NEWLINE = "response body contains raw newline \u2014 violates MCP stdio spec"


class RelayTest(ProcessTestCase):
    """One bridge run relays a table of lines, each answered by a different server behaviour,
    and ends with the fatal reply that holds a line feed."""

    def test_table_of_answers(self):
        other = self.serve(lambda r: http_answer(200, b'{"from":"other-port"}'))
        big_answer = b'{"big":"' + b"b" * (5 << 20) + b'"}'
        big_line = b'{"id":"big","method":"big","pad":"' + b"a" * (4 << 20) + b'"}'

        def answer(r):
            if r.path == "/api/v1/status":
                return http_answer(200, b"ready")
            if r.path == "/same-origin":
                return http_answer(200, b'{"from":"same-origin"}')
            if r.path.startswith("/loop/"):
                n = int(r.path.rsplit("/", 1)[1])
                return http_answer(307, headers=[f"Location: /loop/{n + 1}"])
            if r.path == "/after-303":
                return http_answer(200, b'{"after":"' + r.method.encode() + b'"}')
            text = r.body.decode()
            if r.body == big_line:
                return http_answer(200, big_answer)
            for key, value in CASES.items():
                if f'"method":"{key}"' in text:
                    return value(r)
            return http_answer(200, r.body)  # echo

        CASES = {
            "slow": lambda r: (time.sleep(SLOW_ANSWER_S), http_answer(200, b'{"slow":true}'))[1],
            "notify": lambda r: http_answer(204),
            "accepted": lambda r: http_answer(202),
            "boom": lambda r: http_answer(500, b"  boom\n"),
            "missing": lambda r: http_answer(404, b" \r\n\t"),
            "quoted": lambda r: http_answer(400, b'bad "x"\n\tline2'),
            "cr": lambda r: http_answer(200, b'{"cr":1}\r'),
            "cut": lambda r: lambda conn: conn.sendall(
                b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"partial"),
            "malformed": lambda r: b"this is not http\r\n\r\n",
            "same": lambda r: http_answer(307, headers=["Location: /same-origin"]),
            "cross": lambda r: http_answer(307, headers=[f"Location: {other.url()}"]),
            "loop": lambda r: http_answer(307, headers=["Location: /loop/1"]),
            "see-other": lambda r: http_answer(303, headers=["Location: /after-303"]),
            # An absolute Location with dot segments: they are resolved before it is followed.
            "dotted": lambda r: http_answer(307, headers=[f"Location: {server.url('/x/./y/../../same-origin')}"]),
            # A fragment-only Location is the same URL again (the fragment never goes out).
            "self": lambda r: (http_answer(200, b'{"from":"self-again"}') if visits("self") > 1
                               else http_answer(307, headers=["Location: #again"])),
            "pretty": lambda r: http_answer(200, b'{\n  "id": 99\n}'),
        }

        counts = {}

        def visits(key):
            counts[key] = counts.get(key, 0) + 1
            return counts[key]

        server = self.serve(answer)
        url = server.url()
        lines = [
            b'{"jsonrpc":"2.0","id":1,"method":"slow"}\n',
            b'{"jsonrpc":"2.0","id":2,"method":"echo"}\r\n',
            b'{"jsonrpc":"2.0","method":"notify"}\r\r\n',
            b"\r\n",
            b"\n",
            b'{"id":3,"method":"accepted"}\n',
            b'{"jsonrpc":"2.0","method":"accepted"}\n',
            b'{"jsonrpc":"2.0","id":30,"result":{"method":"accepted"}}\n',
            b'{"id":4,"method":"boom"}\n',
            b'{"id":"five","method":"missing"}\n',
            b'{"id":{"b":1,"a":2},"method":"quoted"}\n',
            b'{"id":1.50,"method":"cr"}\n',
            b"   \n",
            b"not json at all\n",
            b'{"id":7,"method":"cut"}\n',
            b'{"id":8,"method":"malformed"}\n',
            b'{"id":9,"method":"same"}\n',
            b'{"id":10,"method":"cross"}\n',
            b'{"id":11,"method":"loop"}\n',
            b'{"id":12,"method":"see-other"}\n',
            b'{"id":15,"method":"dotted"}\n',
            b'{"id":16,"method":"self"}\n',
            big_line + b"\n",
            b'{"id":13,"method":"pretty"}\n',
            b'{"id":14,"method":"echo"}\n',  # never read: the bridge has ended
        ]
        code, out, err = run_bridge(self.bridge_env(server), b"".join(lines))

        def reply(id_json, failure):
            return ('{"error":{"code":-32000,"message":"vembra-mcp forward error: ' + failure +
                    '"},"id":' + id_json + ',"jsonrpc":"2.0"}')

        expected = [
            '{"slow":true}',
            '{"jsonrpc":"2.0","id":2,"method":"echo"}',
            reply("3", "backend HTTP 202 with an empty body"),
            reply("4", "backend HTTP 500: boom"),
            reply('"five"', "backend HTTP 404"),
            reply('{"a":2,"b":1}', 'backend HTTP 400: bad \\"x\\"\\n\\tline2'),
            '{"cr":1}\r',
            "   ",
            "not json at all",
            reply("7", "reading response body"),
            re.compile(re.escape('{"error":{"code":-32000,"message":"vembra-mcp forward error: '
                                 "HTTP error: " + url + ": Bad Status: ") +
                       r'.+"\},"id":8,"jsonrpc":"2\.0"\}$'),
            '{"from":"same-origin"}',
            '{"from":"other-port"}',
            reply("11", "HTTP error: " + server.url("/loop/5") + ": Too Many Redirects: more than 5 redirects"),
            '{"after":"GET"}',
            '{"from":"same-origin"}',
            '{"from":"self-again"}',
            big_answer.decode(),
        ]
        got = out.decode().split("\n")
        self.assertEqual(got[-1], "", "the output ends with a complete line")
        got = got[:-1]
        self.assertEqual(len(got), len(expected), [g[:200] for g in got])
        for i, (line, want) in enumerate(zip(got, expected)):
            if isinstance(want, re.Pattern):
                self.assertRegex(line, want, f"line {i}")
            else:
                self.assertEqual(line, want, f"line {i}")
        self.assertEqual((code, err.decode()), (1, f"vembra-mcp: {RAW_NEWLINE}\n"))

        # What the server saw: one probe without credentials, then every POST with them.
        probe, *posts = server.recorded()
        self.assertEqual((probe.method, probe.path), ("GET", "/api/v1/status"))
        self.assertIsNone(probe.header("authorization"))
        self.assertEqual(probe.version, "HTTP/1.1")
        first_posts = [r for r in posts if r.path == "/api/v1/mcp"]
        sent = [TrimmedLine(l) for l in lines[:-1] if TrimmedLine(l)]
        self_line = b'{"id":16,"method":"self"}'
        sent.insert(sent.index(self_line), self_line)  # once more, after its own redirect
        self.assertEqual([r.body for r in first_posts], sent)
        for r in first_posts:
            self.assertEqual(r.method, "POST")
            self.assertEqual(r.version, "HTTP/1.1")
            self.assertEqual(r.header("authorization").encode("latin-1"), ("Bearer " + TOKEN).encode())
            self.assertEqual(r.header("content-type"), "application/json")
            self.assertEqual(r.header("accept"), "*/*")
            self.assertEqual(r.header("content-length"), str(len(r.body)))
            self.assertTrue(r.header("user-agent").startswith("vembra-mcp/"))

        # Redirects: the token stays with the endpoint's origin only.
        same = [r for r in posts if r.path == "/same-origin"]
        self.assertEqual([r.header("authorization").encode("latin-1") for r in same],
                         [("Bearer " + TOKEN).encode()] * 2)
        self.assertEqual([r.body for r in same],
                         [b'{"id":9,"method":"same"}', b'{"id":15,"method":"dotted"}'])
        crossed = other.recorded()
        self.assertEqual(len(crossed), 1)
        self.assertIsNone(crossed[0].header("authorization"))
        self.assertEqual(crossed[0].body, b'{"id":10,"method":"cross"}')
        self.assertEqual([r.path for r in posts if r.path.startswith("/loop/")],
                         [f"/loop/{n}" for n in range(1, 6)])
        after = [r for r in posts if r.path == "/after-303"]
        self.assertEqual([(r.method, r.body) for r in after], [("GET", b"")])

        # Strict order: each request arrives only after the one before it was answered.
        mine = [r for r in server.recorded() + crossed]
        mine.sort(key=lambda r: r.arrived)
        for before, after_it in zip(mine, mine[1:]):
            self.assertIsNotNone(before.answered)
            self.assertGreaterEqual(after_it.arrived, before.answered, after_it.path)

    def test_answer_framings_and_large_bodies(self):
        """Answers framed every way WinHTTP meets them, several MiB large, and a long line sent
        again after a redirect: each arrives whole, in order, or fails as a cut body."""

        def counted(size):
            # Numbered eight-byte groups: a piece lost, repeated or moved shows.
            return b"".join(b"%08x" % i for i in range(size // 8))

        def chunked(body, piece, last_chunk=True):
            parts = [b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"]
            parts += [b"%x\r\n" % len(body[i:i + piece]) + body[i:i + piece] + b"\r\n"
                      for i in range(0, len(body), piece)]
            return b"".join(parts) + (b"0\r\n\r\n" if last_chunk else b"")

        big = counted(3 << 20)
        long_line = b'{"id":6,"method":"moved","pad":"' + counted(2 << 20) + b'"}'
        answers = {
            "chunked-small": chunked(b'{"chunked":"small"}', 5),
            "chunked-big": chunked(big, 65537),
            "until-close": b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big,
            "length-too-big": b"HTTP/1.1 200 OK\r\nContent-Length: 4611686018427387904\r\n"
                              b"Connection: close\r\n\r\n{}",
            # The start of a message in whole chunks, then the close: the rest of the message
            # and the last (empty) chunk never come.
            "chunked-cut": chunked(b'{"chunked":"cut",', 6, last_chunk=False),
        }

        def answer(r):
            if r.method == "GET":
                return http_answer(200, b"ready")
            if r.path == "/moved-here":
                return http_answer(200, r.body)
            if b'"method":"moved"' in r.body:
                return http_answer(307, headers=["Location: /moved-here"])
            return answers[json.loads(r.body)["method"]]

        server = self.serve(answer)
        lines = [b'{"id":%d,"method":"%s"}' % (i, name.encode()) for i, name in enumerate(answers)]
        lines.append(long_line)
        code, out, err = run_bridge(self.bridge_env(server), b"\n".join(lines) + b"\n")
        self.assertEqual((code, err), (0, b""))
        expected = [b'{"chunked":"small"}', big, big,
                    b'{"error":{"code":-32000,"message":"vembra-mcp forward error: reading response '
                    b'body"},"id":3,"jsonrpc":"2.0"}',
                    # A limit of the transport under Wine, recorded here: WinHTTP on Windows
                    # fails the body's read when the connection ends inside a chunked body, and
                    # the bridge answers that with the error reply "reading response body".
                    # Wine's WinHTTP reads the close as the body's end: the reads succeed, the
                    # last one with 0 bytes, exactly as after the last chunk, and no status,
                    # option or header tells the two apart. So the cut text goes out as a
                    # message. Should the transport start to report the cut, this line becomes
                    # that error reply.
                    b'{"chunked":"cut",',
                    long_line, b""]
        got = out.split(b"\n")
        self.assertEqual(len(got), len(expected), [g[:100] for g in got])
        for i, (line, want) in enumerate(zip(got, expected)):
            self.assertTrue(line == want, f"line {i}: {line[:100]!r}... of {len(line)} bytes")
        moved = [r.body for r in server.recorded("POST") if b'"method":"moved"' in r.body]
        self.assertEqual(moved, [long_line, long_line])  # sent whole to both addresses

    def test_empty_input_probes_then_ends_quietly(self):
        server = self.serve(lambda r: http_answer(200, b"ok"))
        self.assertEqual(run_bridge(self.bridge_env(server), b""), (0, b"", b""))
        self.assertEqual([(r.method, r.path) for r in server.recorded()], [("GET", "/api/v1/status")])

    def test_input_that_is_not_utf8_is_fatal(self):
        server = self.serve(lambda r: http_answer(200, r.body if r.body else b"ok"))
        code, out, err = run_bridge(self.bridge_env(server),
                                    b'{"id":1}\n{"id":"\xc3\x28"}\n{"id":3}\n')
        self.assertEqual((code, out), (1, b'{"id":1}\n'))
        self.assertEqual(err.decode(), "vembra-mcp: stream did not contain valid UTF-8\n")
        self.assertEqual(len(server.recorded("POST")), 1)

    def test_last_line_without_line_end_is_forwarded(self):
        server = self.serve(lambda r: http_answer(200, r.body if r.body else b"ok"))
        self.assertEqual(run_bridge(self.bridge_env(server), b'{"id":1}\r\n{"id":2}\r'),
                         (0, b'{"id":1}\n{"id":2}\n', b""))

    def test_agent_api_stopped_and_started_again(self):
        answer = lambda r: http_answer(200, r.body if r.body else b"ok")
        server = AgentApi(answer)
        port = server.port
        bridge = subprocess.Popen([harness.WINE_RUN, harness.EXE], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  env=bridge_process_env(self.bridge_env(server)))
        self.addCleanup(bridge.stderr.close)
        self.addCleanup(bridge.stdout.close)
        self.addCleanup(lambda: bridge.poll() is None and bridge.kill())

        def exchange(line):
            bridge.stdin.write(line + b"\n")
            bridge.stdin.flush()
            watchdog = threading.Timer(60, bridge.kill)  # a missing answer fails, never hangs
            watchdog.start()
            try:
                return bridge.stdout.readline()
            finally:
                watchdog.cancel()

        self.assertEqual(exchange(b'{"id":1}'), b'{"id":1}\n')
        server.close()
        stopped = exchange(b'{"id":2}').decode()
        prefix = ('{"error":{"code":-32000,"message":"vembra-mcp forward error: HTTP error: '
                  f"http://127.0.0.1:{port}/api/v1/mcp: Connection Failed: ")
        self.assertTrue(stopped.startswith(prefix), stopped)
        self.assertTrue(stopped.endswith('"},"id":2,"jsonrpc":"2.0"}\n'), stopped)
        restarted = self.serve(answer, port)
        self.assertEqual(exchange(b'{"id":3}'), b'{"id":3}\n')
        bridge.stdin.close()
        self.assertEqual(bridge.wait(60), 0)
        self.assertEqual(bridge.stderr.read(), b"")
        self.assertEqual(len(restarted.recorded()), 1)

    def test_no_connection_survives_an_exchange(self):
        server = self.serve(lambda r: http_answer(200, r.body or b"ok", close=False), keep_alive=True)
        self.assertEqual(run_bridge(self.bridge_env(server), b"1\n2\n3\n"), (0, b"1\n2\n3\n", b""))
        recorded = server.recorded()
        self.assertEqual(len(recorded), 4)
        self.assertEqual(len({r.connection for r in recorded}), 4)

    def test_token_with_a_line_break_is_never_sent(self):
        server = self.serve(lambda r: http_answer(200, b"{}"))
        env = self.bridge_env(server, VEMBRA_TOKEN="t\r\nX-Injected: 1")
        code, out, err = run_bridge(env, b'{"id":5}\n')
        self.assertEqual((code, err), (0, b""))
        self.assertEqual(out.decode(), '{"error":{"code":-32000,"message":"vembra-mcp forward error: '
                         f"HTTP error: {server.url()}: Bad Header: Authorization value holds a line "
                         'break or NUL"},"id":5,"jsonrpc":"2.0"}\n')
        self.assertEqual([r.method for r in server.recorded()], ["GET"])

    def test_output_closed_by_the_agent_is_fatal(self):
        server = self.serve(lambda r: http_answer(200, b'{"ok":true}'))
        read_end, write_end = os.pipe()
        os.close(read_end)  # nobody will ever read the bridge's output
        with open(write_end, "wb") as out:
            done = subprocess.run([harness.WINE_RUN, harness.EXE], input=b'{"id":1}\n{"id":2}\n',
                                  stdout=out, stderr=subprocess.PIPE, timeout=60,
                                  env=bridge_process_env(self.bridge_env(server)))
        self.assertEqual(done.returncode, 1)
        self.assertRegex(done.stderr.decode(), r"^vembra-mcp: \S.*\n$")
        self.assertEqual(len(server.recorded("POST")), 1)  # the loop ended at the first write


class RelayDeadlineTest(ProcessTestCase):
    """A POST answered later than 30 seconds fails that message only. Takes half a minute,
    so ctest runs it apart from the others."""

    def test_slow_answer_becomes_an_error_reply(self):
        def answer(r):
            if r.method == "POST" and b'"slow"' in r.body:
                time.sleep(PAST_THE_RELAY_DEADLINE_S)
            return http_answer(200, r.body or b"ok")

        server = self.serve(answer)
        started = time.monotonic()
        code, out, err = run_bridge(self.bridge_env(server), b'{"id":1,"method":"slow"}\n{"id":2}\n')
        elapsed = time.monotonic() - started
        self.assertEqual((code, err), (0, b""))
        first, second, rest = out.decode().split("\n")
        self.assertTrue(first.startswith('{"error":{"code":-32000,"message":"vembra-mcp forward error: '
                                         f"HTTP error: {server.url()}: Network Error: operation timed out"),
                        first)
        self.assertTrue(first.endswith('"},"id":1,"jsonrpc":"2.0"}'), first)
        self.assertEqual((second, rest), ('{"id":2}', ""))
        self.assertGreaterEqual(elapsed, 29)


def TrimmedLine(line):
    return line.rstrip(b"\r\n")


class StartupTest(ProcessTestCase):
    """Configuration and probe failures: each ends the bridge before any line is read."""

    def test_probe_answers(self):
        redirect_to_404 = {"/api/v1/status": lambda r: http_answer(302, headers=["Location: /gone"]),
                           "/gone": lambda r: http_answer(404, b"no")}
        cases = [
            ("401", lambda r: http_answer(401, b"denied"),
             "Vembra Notes is not reachable at {s}: {s}: status code 401"),
            ("500", lambda r: http_answer(500),
             "Vembra Notes is not reachable at {s}: {s}: status code 500"),
            ("204", lambda r: http_answer(204), "Vembra Notes at {s} returned HTTP 204"),
            ("304", lambda r: http_answer(304), "Vembra Notes at {s} returned HTTP 304"),
            ("302 without Location", lambda r: http_answer(302), "Vembra Notes at {s} returned HTTP 302"),
            ("redirect to 404", lambda r: redirect_to_404[r.path](r),
             "Vembra Notes is not reachable at {s}: {base}/gone: status code 404 (redirected from {s})"),
        ]
        for name, answer, message in cases:
            with self.subTest(name):
                server = self.serve(answer)
                result = run_bridge(self.bridge_env(server), b'{"id":1}\n')
                status = server.url("/api/v1/status")
                self.assert_fatal(result, message.format(s=status, base=server.url("")))
                methods = [r.method for r in server.recorded()]
                self.assertIn("GET", methods)
                self.assertNotIn("POST", methods)

    def test_probe_transport_failures(self):
        closed_port = free_port()  # nothing listens there: the connection is refused
        slow = self.serve(lambda r: (time.sleep(PAST_THE_PROBE_DEADLINE_S), http_answer(200))[1])
        malformed = self.serve(lambda r: b"\x00\x01garbage\r\n\r\n")
        cases = [
            ("refused", f"http://127.0.0.1:{closed_port}/api/v1/mcp", "Connection Failed: "),
            ("slower than 3 s", slow.url(), "Network Error: operation timed out"),
            ("malformed answer", malformed.url(), "Bad Status: "),
            ("unknown scheme", "ftp://127.0.0.1:1/api/v1/mcp", "Unknown Scheme: "),
            ("port out of range", "http://127.0.0.1:99999/api/v1/mcp", "Bad URL: "),
            ("empty host", "http:///api/v1/mcp", "Bad URL: "),
            ("no scheme", "127.0.0.1:1/api/v1/mcp", "Bad URL: "),
        ]
        for name, url, kind in cases:
            with self.subTest(name):
                started = time.monotonic()
                code, out, err = run_bridge({"VEMBRA_HTTP_URL": url, "VEMBRA_TOKEN": "t"}, b"{}\n")
                status = url.replace("/api/v1/mcp", "/api/v1/status")
                self.assertEqual((code, out), (1, b""), err)
                text = err.decode()
                prefix = f"vembra-mcp: Vembra Notes is not reachable at {status}: {status}: {kind}"
                self.assertTrue(text.startswith(prefix), text)
                self.assertTrue(text.endswith("\n") and text.count("\n") == 1, text)
                if name == "slower than 3 s":
                    self.assertLess(time.monotonic() - started, 30)

    def test_configuration_errors_come_before_the_probe(self):
        server = self.serve(lambda r: http_answer(200))
        cases = [
            ({"VEMBRA_HTTP_URL": server.url()},
             "VEMBRA_TOKEN env var is not set: environment variable not found"),
            ({"VEMBRA_HTTP_URL": server.url() + "/", "VEMBRA_USE_KEYCHAIN": "1"},
             f"VEMBRA_HTTP_URL must end with /api/v1/mcp (got: {server.url()}/)"),
            ({"VEMBRA_HTTP_URL": "", "VEMBRA_TOKEN": "t"},
             "VEMBRA_HTTP_URL must end with /api/v1/mcp (got: )"),
        ]
        for env, message in cases:
            with self.subTest(message):
                self.assert_fatal(run_bridge(env, b"{}\n"), message)
        self.assertEqual(server.recorded(), [])


def main():
    harness.run_tests(harness.arguments()[1])


if __name__ == "__main__":
    main()
