"""The whole system, as a person runs it: vembranotes.exe with the stand-in application on a
virtual display of its own, in a Wine prefix of its own; an MCP client session through
vembra_mcp with the token taken from the secure store that the application wrote; a secondary
window; a screenshot of the desktop; the close of the main window.

Environment (set by ctest): WINE_RUN, WINE_PREFIX (the build tree's prefix, copied),
HOST_EXE, VEMBRA_MCP_EXE, SCREENSHOT (where the desktop picture is left).
"""
import os
import sys
import unittest

import system_driver as system

WINE_RUN = os.environ["WINE_RUN"]
HOST_EXE = os.environ["HOST_EXE"]
VEMBRA_MCP_EXE = os.environ["VEMBRA_MCP_EXE"]
WINDOW_MOVER = os.environ["WINDOW_MOVER"]
NODE = os.environ.get("NODE", "node")
SECONDARY_TITLE = "Second notes window"


class WholeSystem(unittest.TestCase):
    def setUp(self):
        xvfb, self.display = system.start_xvfb()
        self.addCleanup(system.stop_process, xvfb)
        self.prefix = system.IsolatedPrefix(WINE_RUN, os.environ["WINE_PREFIX"])
        self.addCleanup(self.prefix.close)
        self.env = dict(self.prefix.env(), DISPLAY=self.display)
        self.agent_api_port = system.free_port()

    def start_host(self):
        host = system.Host(WINE_RUN, HOST_EXE, self.agent_api_port,
                           extra_env=dict(self.env, STANDIN_AUTOMATION_PORT=str(system.free_port())))
        self.addCleanup(host.stop)
        return host

    def test_start_session_secondary_window_screenshot_and_close(self):
        self.assertEqual(system.secure_store_files(self.prefix.path), [],
                         "the prefix starts without a secure store")
        host = self.start_host()

        # The host comes up; the application serves the agent API and shows the main window.
        automation = host.wait_automation()
        self.assertEqual(host.wait_agent_api(), {"status": "ready"})
        main_window = host.wait_main_window()
        self.assertEqual(main_window["title"], system.MAIN_WINDOW_TITLE)
        # Both of the application's start-up calls answer through the platform thread.
        app = system.wait_for(automation.settled_app, 30,
                              "the application's show and store calls to be answered")
        self.assertEqual(app["window_show"], "shown", "the application showed the main window")
        self.assertEqual(app["token_store"], "stored")
        self.assertEqual(app["agent_api_port"], self.agent_api_port)
        self.assertEqual(main_window["engine"], app["main_engine"])
        stores = system.secure_store_files(self.prefix.path)
        self.assertEqual(len(stores), 1, "the secure store file in the roaming folder")
        self.assertGreater(os.path.getsize(stores[0]), 0)

        # The MCP SDK session through the bridge, with the token from the store only.
        report, exchanges = system.mcp_session(NODE, WINE_RUN, VEMBRA_MCP_EXE, self.prefix.path,
                                               self.agent_api_port)
        self.assertEqual(system.session_problems(report), [], exchanges)

        # A secondary window beside the main one, opened by the application.
        secondary = automation.open_window(SECONDARY_TITLE, {"from": "system test"})
        self.assertEqual(secondary["title"], SECONDARY_TITLE)
        self.assertNotEqual(secondary["hwnd"], main_window["hwnd"])
        self.assertNotEqual(secondary["engine"], main_window["engine"])
        self.assertTrue(secondary["status"].startswith("secondary window %d" % secondary["window_id"]),
                        secondary["status"])
        main_window = automation.visible_main_window()
        self.assertIsNotNone(main_window, "the main window stays visible")
        x, y = system.place_beside(main_window["rect"], secondary["rect"])
        moved = system.move_window(WINE_RUN, WINDOW_MOVER, self.prefix.path, secondary["hwnd"], x, y)
        self.assertEqual((moved["left"], moved["top"]), (x, y))
        secondary = dict(secondary, **automation.window(secondary["hwnd"]))
        self.assertEqual((secondary["rect"]["left"], secondary["rect"]["top"]), (x, y))

        # The desktop as a person sees it: both windows drawn, not a blank screen.
        picture = system.screenshot_showing(
            self.display, os.environ.get("SCREENSHOT", os.path.join(host.workdir, "desktop.png")),
            [main_window["rect"], secondary["rect"]])
        print("desktop screenshot: " + picture, file=sys.stderr)
        self.assertGreater(system.distinct_colours(picture), 8, "a screenshot with content")
        for window in (main_window, secondary):
            with self.subTest(window=window["title"]):
                self.assertGreater(system.distinct_colours(picture, window["rect"]), 2,
                                   "the window shows more than a plain fill")

        # Closing the main window ends the host normally, secondary window and all.
        automation.close_main_window()
        self.assertEqual(host.wait_exit(timeout=60), 0, host.stderr())


if __name__ == "__main__":
    unittest.main()
