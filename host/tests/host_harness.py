"""The harness of the host's process tests: the real vembranotes.exe as a process under Wine,
with the stand-in platform beside it, observed through the stand-in application's automation
endpoint, the host's debug output and a probe in another process (host_window_probe.exe).

Environment (set by ctest): HOST_WINE_RUN, HOST_RUNTIME_DIR, HOST_EXE, HOST_PROBE,
HOST_CONSOLE_PARENT."""
import json
import os
import re
import subprocess
import tempfile
import unittest

from automation_client import automation_call, read_port_file, stop_host
from shared_helpers import free_port, wait_for, windows_path

WINE_RUN = os.environ["HOST_WINE_RUN"]
RUNTIME_DIR = os.environ["HOST_RUNTIME_DIR"]
HOST_EXE = os.environ["HOST_EXE"]
PROBE = os.environ["HOST_PROBE"]
CONSOLE_PARENT = os.environ["HOST_CONSOLE_PARENT"]
DEBUG_LINE = re.compile(r'OutputDebugStringA "(.*)"\s*$')
# Wine's trace of COM's start and end on each thread ("WINEDEBUG=...,trace+ole").
COM_TRACE_ENV = {"WINEDEBUG": "-all,err+module,warn+debugstr,trace+ole"}
COM_CALL = re.compile(
    r"^([0-9a-f]+):trace:ole:(CoInitializeEx [0-9a-fA-F]+, 0x([0-9a-f]+)|CoUninitialize) *$",
    re.MULTILINE)


def debug_lines(stderr_text):
    """The host's OutputDebugStringA strings, unescaped, in order."""
    lines = []
    for raw in stderr_text.splitlines():
        match = DEBUG_LINE.search(raw)
        if match:
            lines.append(match.group(1).encode("latin-1", "backslashreplace")
                         .decode("unicode_escape"))
    return lines


def com_calls(stderr_text):
    """Per thread, its starts and ends of COM in order, from Wine's trace: "start <model>" for
    CoInitializeEx, "end" for CoUninitialize."""
    calls = {}
    for thread, _, model in COM_CALL.findall(stderr_text):
        calls.setdefault(thread, []).append("start %d" % int(model, 16) if model else "end")
    return calls


def probe(*args, timeout=30):
    completed = subprocess.run([WINE_RUN, PROBE, *args], cwd=RUNTIME_DIR, capture_output=True,
                               text=True, timeout=timeout,
                               env=dict(os.environ, WINEDEBUG="-all"))
    return completed


def probe_json(*args):
    """The probe's answer: the JSON object on its last line of output."""
    completed = probe(*args)
    lines = completed.stdout.strip().splitlines()
    if completed.returncode != 0 or not lines:
        raise AssertionError("probe %s failed with %s: %s" % (args, completed.returncode, completed.stderr))
    return json.loads(lines[-1])


def probe_state():
    return probe_json("state")


class Host:
    """One running vembranotes.exe with its automation endpoint."""

    def __init__(self, args=(), extra_env=None, launcher=()):
        self.workdir = tempfile.mkdtemp(prefix="host-process-")
        self.port_file = os.path.join(self.workdir, "automation.port")
        self.stderr_path = os.path.join(self.workdir, "stderr.txt")
        env = dict(os.environ, WINEDEBUG="-all,err+module,warn+debugstr",
                   STANDIN_AUTOMATION_PORT_FILE=windows_path(self.port_file),
                   STANDIN_AGENT_API_PORT=str(free_port()))
        env.update(extra_env or {})
        self.env = env
        self.stderr_file = open(self.stderr_path, "w")
        # A launcher starts the host itself and ends with its exit code.
        program = [*launcher, windows_path(HOST_EXE)] if launcher else [HOST_EXE]
        self.process = subprocess.Popen([WINE_RUN, *program, *args], cwd=RUNTIME_DIR, env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr_file)
        self.port = None

    def wait_ready(self, timeout=45):
        def ready():
            if self.process.poll() is not None:
                raise AssertionError("host ended early with %s:\n%s" % (self.process.returncode, self.stderr()))
            if self.port is None:
                self.port = read_port_file(self.port_file)
            return self.port is not None and any(w.get("visible") for w in self.main_windows())

        try:
            wait_for(ready, timeout, "the host's visible main window")
        except TimeoutError:
            raise AssertionError("host not ready in time:\n" + self.stderr()) from None
        return self

    def request(self, method, path, body=None):
        try:
            return automation_call(self.port, method, path, body)
        except OSError as error:
            # Most often the host has ended under the request: say how.
            try:
                code = self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                raise AssertionError("%s %s: %s" % (method, path, error)) from None
            raise AssertionError("%s %s: the host ended with exit code %s:\n%s"
                                 % (method, path, code, self.stderr()[-3000:])) from None

    def call(self, method, arguments=None, engine="main", wait=True):
        """The application's call of a channel method and its answer; with wait=False the
        application makes the call from its own loop and nobody waits for the answer."""
        body = {"engine": engine, "method": method}
        if arguments is not None:
            body["arguments"] = arguments
        if not wait:
            body["wait"] = False
        return self.request("POST", "/channel", body)

    def windows(self):
        return self.request("GET", "/windows")

    def main_windows(self):
        return [w for w in self.windows() if w.get("class") == "FLUTTER_RUNNER_WIN32_WINDOW"]

    def window(self, hwnd):
        return next((w for w in self.windows() if w.get("hwnd") == hwnd), None)

    def stderr(self):
        self.stderr_file.flush()
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def lines(self):
        return debug_lines(self.stderr())

    def wait_exit(self, timeout=30):
        return self.process.wait(timeout=timeout)

    def stop(self):
        stop_host(self.process, self.port)
        self.stderr_file.close()


def run_host(args=(), extra_env=None, timeout=45):
    """Runs a host that is expected to end by itself; yields (exit code, debug lines, stderr)."""
    env = dict(os.environ, WINEDEBUG="-all,err+module,warn+debugstr",
               STANDIN_AGENT_API_PORT=str(free_port()))
    env.update(extra_env or {})
    completed = subprocess.run([WINE_RUN, HOST_EXE, *args], cwd=RUNTIME_DIR, env=env,
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    stderr = completed.stderr.decode("utf-8", "replace")
    return completed.returncode, debug_lines(stderr), stderr


class HostTestCase(unittest.TestCase):
    def start(self, args=(), extra_env=None, launcher=()):
        host = Host(args, extra_env, launcher)
        self.addCleanup(host.stop)
        return host.wait_ready()

    def assert_com_ended(self, stderr_text):
        """The host started COM apartment-threaded (2) first of all, and ended it last, on the
        same thread. Libraries that the host loads may start COM on that thread too."""
        calls = com_calls(stderr_text)
        self.assertTrue(any(c[0] == "start 2" and c[-1] == "end" for c in calls.values()), calls)
