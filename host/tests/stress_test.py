"""The real vembranotes.exe under strain, as a tester would put it: many secondary windows with
a check of what the process holds, many starts at once, a killed instance, drags, broken
installs and a hung first instance. Each case ends with the next start working.

Waits are generous and poll with deadlines: the machine may be slow and busy. "Promptly" means
well within a bound that a blocked process would never meet."""
import concurrent.futures
import os
import random
import shutil
import signal
import subprocess
import tempfile
import threading
import unittest

from host_harness import (HOST_EXE, RUNTIME_DIR, WINE_RUN, Host, HostTestCase, debug_lines, probe,
                          probe_json, probe_state, wait_for)
from wine_prefix_copy import link_or_copy

RESOURCE_KINDS = ("gdi_objects", "kernel_handles", "windows", "threads")


def resources(pid):
    counted = probe_json("resources", str(pid))
    for kind in RESOURCE_KINDS:
        if counted[kind] < 0:
            raise AssertionError("could not count %s of process %d: %s" % (kind, pid, counted))
    return counted


def mutex_free():
    return probe_json("mutex-free")["free"]


def start_normally_and_quit(test):
    """The next start after whatever happened: it is the first instance and shows its window."""
    host = Host()
    try:
        host.wait_ready()
        test.assertEqual(probe_state()["main_windows"], 1)
        host.request("POST", "/quit", {})
        test.assertEqual(host.wait_exit(), 0)
    finally:
        host.stop()


def engine_ids(host):
    return {e["engine"] for e in host.request("GET", "/app")["engines"]}


class WindowChurn(HostTestCase):
    ROUNDS = 40

    def open_and_close(self, host, rounds):
        for n in range(rounds):
            opened = host.request("POST", "/windows/open", {"title": "churn %d" % n})
            self.assertIsNotNone(opened["engine"], opened)
            report = host.window(opened["hwnd"])
            self.assertTrue(report["icon_big"] and report["icon_small"], report)
            self.assertEqual(host.call("close", engine=opened["engine"]),
                             {"outcome": "success", "value": True})
            wait_for(lambda: host.window(opened["hwnd"]) is None and
                     opened["engine"] not in engine_ids(host), 20, "window %d to go" % n, 0.05)

    def test_resources_come_back_after_many_windows(self):
        host = self.start()
        pid = host.request("GET", "/app")["pid"]
        # The first windows load what every later one shares (classes, the icon pair), and
        # each thread of the automation endpoint makes what it keeps once it has served.
        self.open_and_close(host, 2)
        with concurrent.futures.ThreadPoolExecutor(16) as pool:
            list(pool.map(lambda _: host.windows(), range(64)))
        previous = {}

        def settled():
            nonlocal previous
            now = resources(pid)
            stable, previous = now == previous, now
            return now if stable else None
        baseline = wait_for(settled, 20, "the resource counts to settle", 0.5)

        self.open_and_close(host, self.ROUNDS)
        last = {}

        def back_to_baseline():
            last.update(resources(pid))
            return last == baseline
        try:
            wait_for(back_to_baseline, 20, "the resource counts to come back", 0.5)
        except TimeoutError:
            self.assertEqual(last, baseline, "after %d windows" % self.ROUNDS)


class ManyStarts(HostTestCase):
    def test_ten_simultaneous_starts_leave_exactly_one_instance(self):
        hosts = [Host() for _ in range(10)]
        for host in hosts:
            self.addCleanup(host.stop)
        wait_for(lambda: sum(h.process.poll() is None for h in hosts) <= 1, 120,
                 "all but one start to end")
        ended = [h for h in hosts if h.process.poll() is not None]
        running = [h for h in hosts if h.process.poll() is None]
        self.assertEqual(len(running), 1)
        self.assertEqual([h.process.returncode for h in ended], [0] * 9)
        running[0].wait_ready()
        self.assertEqual(probe_state()["main_windows"], 1)
        # A later start finds that one and leaves it alone.
        later = Host()
        self.addCleanup(later.stop)
        self.assertEqual(later.wait_exit(60), 0)
        self.assertEqual(probe_state()["main_windows"], 1)


class KilledInstance(HostTestCase):
    def test_start_after_kill_9_is_a_first_instance(self):
        host = self.start()
        os.kill(host.process.pid, signal.SIGKILL)
        host.process.wait(30)
        wait_for(lambda: not probe_state()["found"], 30, "the killed instance's window to go")
        self.assertTrue(mutex_free())
        start_normally_and_quit(self)


class Drags(HostTestCase):
    def open_window(self, host):
        opened = host.request("POST", "/windows/open", {"title": "drag"})
        self.assertIsNotNone(opened["engine"], opened)
        return opened

    def test_start_dragging_without_a_button_answers_at_once(self):
        host = self.start()
        opened = self.open_window(host)
        self.assertEqual(probe("button", "up").returncode, 0)
        # A move loop would wait for a button-up that never comes: the automation endpoint
        # would give up after its own 15 s and answer 504.
        self.assertEqual(host.call("startDragging", engine=opened["engine"]),
                         {"outcome": "success", "value": True})
        self.assertFalse(probe_json("moving", str(opened["hwnd"]))["moving"])
        self.assertEqual(host.call("minimize", engine=opened["engine"])["outcome"], "success")

    def test_quit_during_a_drag_ends_the_host_with_zero(self):
        host = self.start()
        opened = self.open_window(host)
        content = host.window(opened["hwnd"])["content_rect"]
        x = (content["left"] + content["right"]) // 2
        y = (content["top"] + content["bottom"]) // 2
        self.addCleanup(probe, "button", "up")
        self.assertEqual(probe("button", "down", str(x), str(y)).returncode, 0)

        # Made from the application's own loop, as an engine delivers it: no request of the
        # automation endpoint stays open through the drag.
        self.assertEqual(host.call("startDragging", engine=opened["engine"], wait=False),
                         {"queued": True})
        wait_for(lambda: probe_json("moving", str(opened["hwnd"]))["moving"], 30,
                 "the window's move loop")

        # The application closes the main window in the middle of the drag.
        host.request("POST", "/quit", {"sent": True})
        # The button stays down all the while: only the host itself can end the move.
        self.assertEqual(host.wait_exit(60), 0)
        self.assertFalse(probe_state()["found"])
        self.assertTrue(mutex_free())
        probe("button", "up")
        start_normally_and_quit(self)


class BrokenInstall(unittest.TestCase):
    """The program and its libraries in a folder of their own, with a broken "data"."""

    def make_install(self):
        folder = tempfile.mkdtemp(prefix="broken-install-", dir=os.path.dirname(RUNTIME_DIR))
        self.addCleanup(shutil.rmtree, folder, True)
        for name in os.listdir(RUNTIME_DIR):
            if name == os.path.basename(HOST_EXE) or name.lower().endswith(".dll"):
                link_or_copy(os.path.join(RUNTIME_DIR, name), os.path.join(folder, name))
        return folder

    @staticmethod
    def fill_data(data, app_bytes):
        shutil.copytree(os.path.join(RUNTIME_DIR, "data", "flutter_assets"),
                        os.path.join(data, "flutter_assets"))
        shutil.copy2(os.path.join(RUNTIME_DIR, "data", "icudtl.dat"), data)
        if app_bytes is not None:
            with open(os.path.join(data, "app.so"), "wb") as f:
                f.write(app_bytes)

    def test_unloadable_application_ends_with_one_and_leaves_nothing(self):
        folder = self.make_install()
        data = os.path.join(folder, "data")
        with open(os.path.join(RUNTIME_DIR, "printing_plugin.dll"), "rb") as f:
            other_library = f.read()
        cases = [
            ("data folder missing", None),
            ("app.so missing", lambda: self.fill_data(data, None)),
            ("app.so empty", lambda: self.fill_data(data, b"")),
            ("app.so garbage", lambda: self.fill_data(data, random.Random(7).randbytes(65536))),
            ("app.so a library but no application", lambda: self.fill_data(data, other_library)),
        ]
        for name, prepare in cases:
            with self.subTest(name):
                shutil.rmtree(data, ignore_errors=True)
                if prepare:
                    prepare()
                env = dict(os.environ, WINEDEBUG="-all,warn+debugstr")
                completed = subprocess.run([WINE_RUN, os.path.join(folder, "vembranotes.exe")],
                                           cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                           capture_output=True, timeout=30)
                stderr = completed.stderr.decode("utf-8", "replace")
                self.assertEqual(completed.returncode, 1, stderr)
                self.assertIn("Failed to create view controller.", stderr)
                self.assertIn("[C++] FlutterWindow::OnCreate() called", debug_lines(stderr))
                state = probe_state()
                self.assertFalse(state["found"])
                self.assertEqual(state["main_windows"], 0)
                self.assertTrue(mutex_free())
        start_normally_and_quit(self)


class HungFirstInstance(HostTestCase):
    HANG_MS = 120000

    def hang(self, host):
        host.request("POST", "/hang", {"ms": self.HANG_MS})
        self.addCleanup(host.request, "POST", "/hang/end", {})
        wait_for(lambda: not probe_json("responds")["responds"], 30, "the first instance to hang")

    def second_start(self):
        """Ends long before the hang would: a start that waited for the hung instance would
        run into this bound."""
        completed = subprocess.run([WINE_RUN, HOST_EXE], cwd=RUNTIME_DIR, stdin=subprocess.DEVNULL,
                                   capture_output=True, timeout=45,
                                   env=dict(os.environ, WINEDEBUG="-all"))
        self.assertEqual(completed.returncode, 0)

    def test_second_start_against_a_hung_minimised_instance(self):
        host = self.start()
        self.assertEqual(probe("minimize").returncode, 0)
        self.hang(host)
        self.second_start()
        host.request("POST", "/hang/end", {})
        # Once the instance runs again it restores its window and has it in front.
        wait_for(lambda: (lambda s: not s["iconic"] and s["foreground"])(probe_state()), 30,
                 "the window to be restored and in front")

    def test_second_start_against_a_hung_visible_instance(self):
        host = self.start()
        other = host.request("POST", "/windows/open", {"title": "other"})
        host.call("focusWindow", engine=other["engine"])
        self.hang(host)
        self.second_start()
        host.request("POST", "/hang/end", {})
        wait_for(lambda: probe_state()["foreground"], 30, "the main window in front")
        self.assertEqual(probe_state()["main_windows"], 1)


class AutomationUnderLoad(HostTestCase):
    OPENS = 40
    POLLERS = 4

    def test_simultaneous_opens_while_others_poll(self):
        host = self.start()
        stop = threading.Event()
        poll_failures = []
        polls = [0]

        def poll():
            while not stop.is_set():
                try:
                    host.windows()
                    host.request("GET", "/app")
                    polls[0] += 1
                except Exception as error:  # every failed poll is a finding
                    poll_failures.append(repr(error))

        pollers = [threading.Thread(target=poll, daemon=True) for _ in range(self.POLLERS)]
        for poller in pollers:
            poller.start()
        try:
            with concurrent.futures.ThreadPoolExecutor(self.OPENS) as pool:
                futures = [pool.submit(host.request, "POST", "/windows/open", {"title": "load %d" % n})
                           for n in range(self.OPENS)]
                outcomes = []
                for future in futures:
                    try:
                        outcomes.append(future.result())
                    except Exception as error:
                        outcomes.append(repr(error))
        finally:
            stop.set()
            for poller in pollers:
                poller.join(60)
        failed = [o for o in outcomes if not isinstance(o, dict)]
        self.assertEqual(failed, [])
        self.assertEqual(poll_failures, [])
        self.assertGreater(polls[0], 0)
        self.assertEqual(len({o["hwnd"] for o in outcomes}), self.OPENS)
        self.assertTrue(all(o["engine"] is not None for o in outcomes))
        for opened in outcomes:
            host.request("POST", "/windows/close", {"hwnd": opened["hwnd"]})
        hwnds = {o["hwnd"] for o in outcomes}
        wait_for(lambda: not hwnds & {w["hwnd"] for w in host.windows()}, 60, "the windows to close")


if __name__ == "__main__":
    unittest.main()
