"""The real vembranotes.exe as a process under Wine, with the stand-in platform beside it:
single instance, arguments, exit codes and secondary windows, observed through the stand-in
application's automation endpoint, the host's debug output and a probe in another process."""
import json
import os
import re
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request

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


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read().strip()


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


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
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise AssertionError("host ended early with %s:\n%s" % (self.process.returncode, self.stderr()))
            if os.path.exists(self.port_file):
                text = read_text(self.port_file)
                if text.isdigit():
                    self.port = int(text)
                    if any(w.get("visible") for w in self.main_windows()):
                        return self
            time.sleep(0.2)
        raise AssertionError("host not ready in time:\n" + self.stderr())

    def request(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path), data=data,
                                     method=method, headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=30) as answer:
                return json.loads(answer.read())
        except urllib.error.HTTPError as error:
            raise AssertionError("%s %s: %s %s" % (method, path, error.code, error.read()))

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
        if self.process.poll() is None:
            try:
                self.request("POST", "/quit", {})
                self.process.wait(timeout=20)
            except Exception:
                self.process.kill()
                self.process.wait()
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


class StartAndEnd(HostTestCase):
    def test_arguments_reach_application_as_utf8_in_order(self):
        host = self.start(["plain", "", "Gr\u00fc\u00dfe"])
        app = host.request("GET", "/app")
        main = next(e for e in app["engines"] if e["main"])
        self.assertEqual(main["arguments"], ["plain", "", "Gr\u00fc\u00dfe"])
        lines = host.lines()
        self.assertIn("[C++] SubWindow creation callback registered", lines)
        self.assertLess(lines.index("[C++] SubWindow creation callback registered"),
                        lines.index("[C++] FlutterWindow::OnCreate() called"))

    def test_closing_main_window_ends_process_with_zero(self):
        host = self.start(extra_env=COM_TRACE_ENV)
        host.request("POST", "/quit", {})
        self.assertEqual(host.wait_exit(), 0)
        self.assert_com_ended(host.stderr())

    def test_quit_message_with_other_code_still_ends_with_zero(self):
        host = self.start()
        self.assertEqual(probe("quit", "7").returncode, 0)
        self.assertEqual(host.wait_exit(), 0)

    def test_view_controller_failure_ends_with_one_and_registers_nothing(self):
        code, lines, stderr = run_host(
            extra_env={"STANDIN_FAIL_VIEW_CONTROLLER": "1", **COM_TRACE_ENV})
        self.assertEqual(code, 1)
        self.assertIn("Failed to create view controller.", stderr)
        self.assertIn("[C++] FlutterWindow::OnCreate() called", lines)
        self.assertNotIn("[C++] MethodChannel registered on vembra/window_native", lines)
        self.assert_com_ended(stderr)


class PluginsOfTheMainEngine(HostTestCase):
    ORDER = ["DesktopDropPlugin", "DesktopMultiWindowPlugin", "FileSelectorWindows",
             "FlutterInappwebviewWindowsPluginCApi", "FlutterSecureStorageWindowsPlugin",
             "IrondashEngineContextPluginCApi", "LocalAuthPlugin", "PrintingPlugin",
             "ScreenRetrieverWindowsPluginCApi", "SharePlusWindowsPluginCApi",
             "SuperNativeExtensionsPluginCApi", "UrlLauncherWindows", "WindowManagerPlugin"]

    def test_thirteen_in_table_order_and_none_on_secondary_engines(self):
        host = self.start()
        main_engine = host.request("GET", "/app")["main_engine"]
        opened = host.request("POST", "/windows/open", {"title": "second"})
        records = host.request("GET", "/plugins")
        self.assertEqual([r["name"] for r in records], self.ORDER)
        self.assertEqual([r["registrar_name"] for r in records], self.ORDER)
        self.assertTrue(all(r["registrar_valid"] and r["engine"] == main_engine for r in records))
        self.assertNotIn(opened["engine"], [r["engine"] for r in records])


class SingleInstance(HostTestCase):
    def test_second_start_restores_minimised_window_and_brings_it_forward(self):
        host = self.start()
        self.assertEqual(probe("minimize").returncode, 0)
        self.assertTrue(probe_state()["iconic"])
        code, lines, _ = run_host(["ignored"])
        self.assertEqual(code, 0)
        state = probe_state()
        self.assertFalse(state["iconic"])
        self.assertTrue(state["foreground"])
        # The second instance never reached the hook or made a window of its own.
        self.assertNotIn("[C++] SubWindow creation callback registered", lines)
        self.assertEqual(len(host.main_windows()), 1)

    def test_second_start_brings_visible_window_to_front(self):
        host = self.start()
        other = host.request("POST", "/windows/open", {"title": "other"})
        host.call("focusWindow", engine=other["engine"])
        self.assertFalse(probe_state()["foreground"])
        code, _, _ = run_host()
        self.assertEqual(code, 0)
        state = probe_state()
        self.assertTrue(state["foreground"])
        self.assertTrue(state["visible"])
        self.assertFalse(state["iconic"])

    def test_second_start_without_window_just_ends(self):
        holder = subprocess.Popen([WINE_RUN, PROBE, "hold-mutex", "20000"], cwd=RUNTIME_DIR,
                                  stdout=subprocess.PIPE, text=True,
                                  env=dict(os.environ, WINEDEBUG="-all"))
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline().strip(), "held")
        code, lines, stderr = run_host(extra_env=COM_TRACE_ENV)
        self.assertEqual(code, 0)
        self.assertEqual(lines, [])
        self.assertFalse(probe_state()["found"])
        self.assert_com_ended(stderr)


class InvalidUtf16Argument(HostTestCase):
    def test_unpaired_surrogate_arrives_empty_in_its_place(self):
        port_file = os.path.join(tempfile.mkdtemp(prefix="host-launch-"), "automation.port")
        env = dict(os.environ, WINEDEBUG="-all",
                   STANDIN_AUTOMATION_PORT_FILE=windows_path(port_file),
                   STANDIN_AGENT_API_PORT=str(free_port()))
        launcher = subprocess.Popen(
            [WINE_RUN, PROBE, "launch", windows_path(HOST_EXE), "before", "x\\uD800y", "after"],
            cwd=RUNTIME_DIR, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(launcher.wait, 30)
        deadline = time.monotonic() + 45
        while not (os.path.exists(port_file) and read_text(port_file).isdigit()):
            self.assertIsNone(launcher.poll(), "launched host ended early")
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.2)
        host = Host.__new__(Host)
        host.port = int(read_text(port_file))
        main = next(e for e in host.request("GET", "/app")["engines"] if e["main"])
        host.request("POST", "/quit", {})
        self.assertEqual(main["arguments"], ["before", "", "after"])
        self.assertEqual(launcher.wait(30), 0)


class MainWindowChannel(HostTestCase):
    def test_answers_and_lines(self):
        host = self.start()
        cases = [
            ("setTitleBarTheme", None, "success", ["[C++] Calling UpdateTheme"]),
            ("setTitleBarTheme", {"dark": True}, "success", ["[C++] Calling UpdateTheme"]),
            ("focusWindow", None, "success", ["[C++] Calling SetForegroundWindow"]),
            ("FocusWindow", None, "not_implemented", ["[C++] Unknown method: FocusWindow"]),
            ("", None, "not_implemented", ["[C++] Unknown method: "]),
            ("minimize", None, "not_implemented", ["[C++] Unknown method: minimize"]),
        ]
        for method, arguments, outcome, after in cases:
            with self.subTest(method=method, arguments=arguments):
                before = len(host.lines())
                answer = host.call(method, arguments)
                self.assertEqual(answer["outcome"], outcome)
                if outcome == "success":
                    self.assertIs(answer["value"], True)
                self.assertEqual(host.lines()[before:],
                                 ["[C++] MethodChannel called: " + method] + after)
        self.assertFalse(any(w["minimised"] for w in host.main_windows()))


class SecondaryWindows(HostTestCase):
    def test_two_windows_icons_lines_and_close_one(self):
        host = self.start()
        first = host.request("POST", "/windows/open", {"title": "first"})
        second = host.request("POST", "/windows/open", {"title": "second"})
        self.assertEqual(host.lines().count("[C++] OnSubWindowCreated callback invoked"), 2)
        for opened in (first, second):
            report = host.window(opened["hwnd"])
            self.assertTrue(report["icon_big"] and report["icon_small"], report)
        answer = host.call("close", engine=first["engine"])
        self.assertEqual(answer, {"outcome": "success", "value": True})
        deadline = time.monotonic() + 10
        while host.window(first["hwnd"]) is not None and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertIsNone(host.window(first["hwnd"]))
        self.assertIsNotNone(host.window(second["hwnd"]))
        self.assertEqual(len(host.main_windows()), 1)


class Console(HostTestCase):
    # (case, launcher, processes on the host's console: the launcher and the host, or none).
    # A detached start leaves the host without a console, as Windows starts a window program
    # from a console; only the host's own attach gets it there. Wine hands the console over
    # on an ordinary start.
    CASES = [
        ("started detached from a console program", [CONSOLE_PARENT, "--detached"], 2),
        ("started from a console program", [CONSOLE_PARENT], 2),
        ("started with pipes only", [], 0),
    ]

    def test_host_shares_its_parents_console_only(self):
        for name, launcher, console_processes in self.CASES:
            with self.subTest(name):
                host = Host(launcher=launcher)
                try:
                    host.wait_ready()
                    app = host.request("GET", "/app")
                    self.assertEqual(app["console_processes"], console_processes)
                    host.request("POST", "/quit", {})
                    self.assertEqual(host.wait_exit(), 0)
                finally:
                    host.stop()


if __name__ == "__main__":
    unittest.main()
