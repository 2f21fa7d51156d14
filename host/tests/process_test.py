"""The real vembranotes.exe as a process under Wine, with the stand-in platform beside it:
single instance, arguments, exit codes and secondary windows (the harness: host_harness.py)."""
import os
import subprocess
import tempfile
import unittest

from automation_client import read_port_file
from host_harness import (COM_TRACE_ENV, CONSOLE_PARENT, HOST_EXE, PROBE, RUNTIME_DIR, WINE_RUN, Host,
                          HostTestCase, free_port, probe, probe_state, run_host, wait_for,
                          windows_path)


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

        def port():
            self.assertIsNone(launcher.poll(), "launched host ended early")
            return read_port_file(port_file)

        host = Host.__new__(Host)
        host.port = wait_for(port, 45, "the launched host's automation port")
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
    # The multi-window plug-in's settings: its windows' controllers as it makes them.
    PLUGIN_ENV = {}

    def test_two_windows_icons_channel_and_close_one(self):
        host = self.start(extra_env=self.PLUGIN_ENV)
        first = host.request("POST", "/windows/open", {"title": "first"})
        second = host.request("POST", "/windows/open", {"title": "second"})
        lines = host.lines()
        self.assertEqual(lines.count("[C++] OnSubWindowCreated callback invoked"), 2)
        self.assertEqual(
            lines.count("[C++] SubWindow MethodChannel registered on vembra/window_native"), 2)
        for opened in (first, second):
            report = host.window(opened["hwnd"])
            self.assertTrue(report["icon_big"] and report["icon_small"], report)
        # Each engine's channel answers for its own window.
        for method, answer, line in (
                ("setAsFrameless", {"outcome": "success", "value": True},
                 "[C++] SubWindow setAsFrameless called (deprecated - using native title bar)"),
                ("noSuchMethod", {"outcome": "not_implemented"},
                 "[C++] SubWindow unknown method: noSuchMethod")):
            with self.subTest(method):
                before = len(host.lines())
                self.assertEqual(host.call(method, engine=second["engine"]), answer)
                self.assertEqual(host.lines()[before:],
                                 ["[C++] SubWindow MethodChannel called: " + method, line])
        answer = host.call("close", engine=first["engine"])
        self.assertEqual(answer, {"outcome": "success", "value": True})
        wait_for(lambda: host.window(first["hwnd"]) is None, 10, "the first window to close", 0.1)
        self.assertIsNotNone(host.window(second["hwnd"]))
        self.assertEqual(len(host.main_windows()), 1)
        # The host answers on after the first window's engine has ended.
        self.assertEqual(host.call("minimize", engine=second["engine"]),
                         {"outcome": "success", "value": True})


class SecondaryWindowsFromAnotherCompiler(SecondaryWindows):
    """The same, with each window's controller handed over as a plug-in built by another
    compiler would: its data as ours, but every virtual call into it, or release of a shared_ptr
    copied from it, ends the host with exit code 86."""
    PLUGIN_ENV = {"STANDIN_MULTI_WINDOW_FOREIGN_ABI": "1"}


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
