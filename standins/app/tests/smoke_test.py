"""Smoke test of the stand-in platform: standin_smoke_host under Wine on a virtual display
of its own, with the thirteen plug-ins and the application, driven through the
application's automation endpoint.

Environment (set by ctest): WINE_RUN, SMOKE_HOST, STORE_DUMP, SCREENSHOT_PREFIX.
"""

import json
import os
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request

from automation_client import automation_call, read_port_file
from shared_helpers import free_port, wait_for, windows_path

PLUGINS = [
    "DesktopDropPlugin", "DesktopMultiWindowPlugin", "FileSelectorWindows",
    "FlutterInappwebviewWindowsPluginCApi", "FlutterSecureStorageWindowsPlugin",
    "IrondashEngineContextPluginCApi", "LocalAuthPlugin", "PrintingPlugin",
    "ScreenRetrieverWindowsPluginCApi", "SharePlusWindowsPluginCApi",
    "SuperNativeExtensionsPluginCApi", "UrlLauncherWindows", "WindowManagerPlugin",
]


def start_xvfb():
    for n in range(150, 250):
        if os.path.exists(f"/tmp/.X11-unix/X{n}") or os.path.exists(f"/tmp/.X{n}-lock"):
            continue
        xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(50):
            if os.path.exists(f"/tmp/.X11-unix/X{n}") or xvfb.poll() is not None:
                break
            time.sleep(0.1)
        if xvfb.poll() is None and os.path.exists(f"/tmp/.X11-unix/X{n}"):
            return xvfb, f":{n}"
        xvfb.kill()
        xvfb.wait()
    raise RuntimeError("could not start Xvfb")


class StandinSmoke(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.xvfb, cls.display = start_xvfb()
        cls.tmp = tempfile.TemporaryDirectory()
        cls.port_file = os.path.join(cls.tmp.name, "automation_port")
        cls.agent_port = free_port()
        env = dict(os.environ, DISPLAY=cls.display, WINEDEBUG="-all",
                   STANDIN_AGENT_API_PORT=str(cls.agent_port),
                   STANDIN_AUTOMATION_PORT_FILE=windows_path(cls.port_file))
        env.pop("STANDIN_SECURE_STORE_PATH", None)
        cls.env = env
        host = os.environ["SMOKE_HOST"]
        cls.host = subprocess.Popen([os.environ["WINE_RUN"], host, "first", "two words", "\u00e9t\u00e9"],
                                    cwd=os.path.dirname(host), env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            wait_for(lambda: read_port_file(cls.port_file) or cls.host.poll() is not None, 90,
                     "the automation port file")
            if cls.host.poll() is not None:
                raise RuntimeError("host ended early: " + cls.host.stderr.read().decode(errors="replace"))
            cls.port = read_port_file(cls.port_file)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.host.poll() is None:
            cls.host.kill()
        cls.host.wait()
        cls.xvfb.kill()
        cls.xvfb.wait()
        cls.tmp.cleanup()

    def request(self, method, path, body=None, expect=200):
        return automation_call(self.port, method, path, body, expect)

    def screenshot(self, name):
        """Leaves the screen beside the test's outputs, for a person to look at."""
        prefix = os.environ.get("SCREENSHOT_PREFIX")
        if prefix:
            subprocess.run(["import", "-display", self.display, "-window", "root",
                            f"{prefix}_{name}.png"], check=False, timeout=30)

    def windows(self):
        return self.request("GET", "/windows")

    def window_of_class(self, name):
        return [w for w in self.windows() if w["class"] == name]

    # Runs first (unittest sorts by name): the state right after start-up.
    def test_1_start_up(self):
        plugins = self.request("GET", "/plugins")
        self.assertEqual([p["name"] for p in plugins], PLUGINS)
        self.assertEqual([p["order"] for p in plugins], list(range(13)))
        self.assertTrue(all(p["registrar_valid"] for p in plugins), plugins)
        app = self.request("GET", "/app")
        main = [e for e in app["engines"] if e["main"]]
        self.assertEqual(len(main), 1)
        self.assertEqual({p["engine"] for p in plugins}, {main[0]["engine"]})
        self.assertEqual(main[0]["arguments"], ["first", "two words", "\u00e9t\u00e9"])
        self.assertEqual(app["agent_api_port"], self.agent_port)
        self.assertEqual(app["token_store"], "stored")
        self.assertIn(f"127.0.0.1:{self.agent_port}", main[0]["status"])

        # The host created its window hidden; the window-manager plug-in showed it.
        [main_window] = wait_for(lambda: [w for w in self.window_of_class("STANDIN_SMOKE_HOST_WINDOW")
                                          if w["visible"]], 10, "the main window to be shown")
        self.assertEqual(main_window["engine"], main[0]["engine"])
        self.assertEqual(main_window["content_rect"]["width"], main_window["client_rect"]["width"])
        self.assertEqual(main_window["content_rect"]["height"], main_window["client_rect"]["height"])
        self.screenshot("main")

    def test_2_secure_store_holds_the_served_token(self):
        dump = subprocess.run([os.environ["WINE_RUN"], os.environ["STORE_DUMP"]], env=self.env,
                              capture_output=True, timeout=60)
        self.assertEqual(dump.returncode, 0, dump.stderr)
        store = json.loads(dump.stdout)
        self.assertIsInstance(store, dict)
        token = store["agent-api-token"]
        self.assertRegex(token, "^[0-9a-f]{64}$")
        # The plug-in's own channel reads what it wrote, and a write keeps the other keys.
        def store_call(method, arguments):
            return self.request("POST", "/channel", {"channel": "standin/secure_storage",
                                                     "method": method, "arguments": arguments})
        self.assertEqual(store_call("read", {"key": "agent-api-token"}),
                         {"outcome": "success", "value": token})
        self.assertEqual(store_call("write", {"key": "standin-smoke", "value": "kept"}),
                         {"outcome": "success", "value": True})
        self.assertEqual(store_call("read", {"key": "standin-smoke"})["value"], "kept")
        self.assertEqual(store_call("read", {"key": "absent"}), {"outcome": "success", "value": None})
        refused = store_call("write", {"key": 1})
        self.assertEqual((refused["outcome"], refused["code"]), ("error", "bad_arguments"))
        dump = subprocess.run([os.environ["WINE_RUN"], os.environ["STORE_DUMP"]], env=self.env,
                              capture_output=True, timeout=60)
        self.assertEqual(json.loads(dump.stdout)["agent-api-token"], token)

        ping = json.dumps({"jsonrpc": "2.0", "id": 1, "method": "ping"}).encode()
        for bearer, expect in ((token, 200), (token + "x", 401)):
            req = urllib.request.Request(f"http://127.0.0.1:{self.agent_port}/api/v1/mcp", data=ping,
                                         headers={"Authorization": "Bearer " + bearer,
                                                  "Content-Type": "application/json"})
            try:
                with urllib.request.urlopen(req, timeout=30) as response:
                    status = response.status
            except urllib.error.HTTPError as e:
                status = e.code
            self.assertEqual(status, expect, bearer)

    def test_3_channel_calls(self):
        cases = [
            ({"method": "ping"}, {"outcome": "success", "value": "pong from the main window"}),
            ({"engine": "main", "method": "ping", "arguments": {"a": [1, 2.5, None, True]}},
             {"outcome": "success", "value": "pong from the main window"}),
            ({"method": "Ping"}, {"outcome": "not_implemented"}),
            ({"method": ""}, {"outcome": "not_implemented"}),
        ]
        for body, expected in cases:
            with self.subTest(body=body):
                self.assertEqual(self.request("POST", "/channel", body), expected)
        for channel in ("standin/multi_window", "no/such/channel"):
            with self.subTest(channel=channel):
                self.assertEqual(self.request("POST", "/channel", {"channel": channel, "method": "nope"}),
                                 {"outcome": "not_implemented"})
        # A message that is no method call never reaches the handler.
        raw = self.request("POST", "/channel-raw", {"hex": "ff00"})
        self.assertEqual(raw, {"reply_hex": "", "decoded": {"outcome": "not_implemented"}})
        for body, status in (({"engine": 999999, "method": "ping"}, 404), ({}, 400),
                             ({"engine": "other", "method": "ping"}, 400)):
            with self.subTest(body=body):
                self.request("POST", "/channel", body, expect=status)

    def test_4_secondary_window(self):
        opened = self.request("POST", "/windows/open", {"title": "Second", "arguments": {"note": 7}})
        self.assertIsNotNone(opened["engine"])
        [window] = [w for w in self.windows() if w["hwnd"] == opened["hwnd"]]
        self.assertEqual((window["class"], window["title"], window["visible"]),
                         ("STANDIN_MULTI_WINDOW_SECONDARY", "Second", True))
        self.assertEqual(window["engine"], opened["engine"])
        self.assertEqual(window["content_rect"]["width"], window["client_rect"]["width"])
        self.assertEqual(self.request("POST", "/channel", {"engine": opened["engine"], "method": "ping"}),
                         {"outcome": "success", "value": "pong from a secondary window"})
        app = self.request("GET", "/app")
        [secondary] = [e for e in app["engines"] if e["engine"] == opened["engine"]]
        self.assertEqual(secondary["arguments"],
                         ["multi_window", str(opened["window_id"]), '{"note":7}'])
        self.assertFalse(secondary["main"])

        self.screenshot("secondary")

        # The content follows the window's size.
        self.request("POST", "/windows/resize", {"hwnd": opened["hwnd"], "width": 517, "height": 389})
        [window] = [w for w in self.windows() if w["hwnd"] == opened["hwnd"]]
        self.assertEqual((window["rect"]["width"], window["rect"]["height"]), (517, 389))
        self.assertEqual((window["content_rect"]["width"], window["content_rect"]["height"]),
                         (window["client_rect"]["width"], window["client_rect"]["height"]))

        self.request("POST", "/windows/close", {"hwnd": opened["hwnd"]})
        wait_for(lambda: all(w["hwnd"] != opened["hwnd"] for w in self.windows()), 10,
                 "the secondary window to close")
        wait_for(lambda: all(e["engine"] != opened["engine"] for e in self.request("GET", "/app")["engines"]),
                 10, "the secondary engine to end")
        self.request("POST", "/channel", {"engine": opened["engine"], "method": "ping"}, expect=404)
        self.request("POST", "/windows/close", {"hwnd": opened["hwnd"]}, expect=404)

    def test_4_window_event_stream(self):
        """The application listens to the window-manager plug-in's event channel from its
        start: the main window's size at the listen, then each change, until it cancels."""
        [main_window] = self.window_of_class("STANDIN_SMOKE_HOST_WINDOW")
        events = lambda: self.request("GET", "/app")["window_events"]
        def client_size():
            [window] = [w for w in self.windows() if w["hwnd"] == main_window["hwnd"]]
            return window["client_rect"]["width"], window["client_rect"]["height"]
        def size_event(kind):
            width, height = client_size()
            return {"event": {"event": kind, "width": width, "height": height}}
        def resize(width, height):
            self.request("POST", "/windows/resize",
                         {"hwnd": main_window["hwnd"], "width": width, "height": height})
        def stream(method):
            return self.request("POST", "/channel", {"channel": "standin/window_manager/events",
                                                     "method": method})

        started = events()
        self.assertEqual(started["listen"], "listening")
        self.assertEqual(started["received"][0]["event"]["event"], "size")
        self.assertGreater(started["received"][0]["event"]["width"], 0)

        resize(801, 601)
        wait_for(lambda: events()["received"][-1] == size_event("resize"), 10,
                 "the resize event of the main window")

        self.assertEqual(stream("cancel"), {"outcome": "success", "value": None})
        self.assertEqual(stream("cancel"), {"outcome": "error", "code": "error",
                                            "message": "No active stream to cancel", "details": None})
        count = events()["count"]
        resize(703, 503)  # no one listens: no event
        self.assertEqual(stream("listen"), {"outcome": "success", "value": None})
        resize(905, 655)
        wait_for(lambda: events()["received"][-1] == size_event("resize"), 10,
                 "the resize event after listening again")
        now = events()
        after = [e["event"] for e in now["received"][-(now["count"] - count):]]
        # The size at the new listen, and no event of the change made while no one listened.
        [listened] = [e for e in after if e["event"] == "size"]
        self.assertNotIn(dict(listened, event="resize"), after)
        self.assertNotEqual((listened["width"], listened["height"]), client_size())

    def test_5_quit_ends_the_host(self):
        self.request("POST", "/quit", {})
        self.assertEqual(self.host.wait(timeout=30), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
