"""Drives the whole system from the Linux side: vembranotes.exe with the stand-in application
under Wine, its automation endpoint, a Wine prefix of its own, the virtual display and its
screenshots. Used by the whole-system test and, as a command line, by scripts/run.sh.

Every wait polls with a deadline; nothing relies on a fixed sleep.
"""
import argparse
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import urllib.request

from automation_client import automation_call, read_port_file, stop_host
from shared_helpers import free_port, wait_for, windows_path  # noqa: F401 (free_port: for its users)
from wine_prefix_copy import make_private_prefix

MAIN_WINDOW_CLASS = "FLUTTER_RUNNER_WIN32_WINDOW"
MAIN_WINDOW_TITLE = "Vembra Notes"
STORE_RELATIVE = os.path.join("AppData", "Roaming", "Pellumar LLC", "Vembra Notes",
                              "flutter_secure_storage.dat")
WINESERVER = shutil.which("wineserver", path="/usr/lib/wine:" + os.environ.get("PATH", ""))


def start_xvfb():
    """A virtual display of its own; returns (process, display name)."""
    for n in range(250, 350):
        if os.path.exists("/tmp/.X11-unix/X%d" % n) or os.path.exists("/tmp/.X%d-lock" % n):
            continue
        xvfb = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for(lambda: os.path.exists("/tmp/.X11-unix/X%d" % n) or xvfb.poll() is not None,
                     10, "Xvfb :%d" % n, 0.1)
        except TimeoutError:
            pass
        if xvfb.poll() is None and os.path.exists("/tmp/.X11-unix/X%d" % n):
            return xvfb, ":%d" % n
        stop_process(xvfb)
    raise RuntimeError("could not start Xvfb")


def stop_process(process, timeout=10):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def secure_store_files(prefix):
    return glob.glob(os.path.join(prefix, "drive_c", "users", "*", STORE_RELATIVE))


class IsolatedPrefix:
    """A Wine prefix of its own, made from the copy source of the build tree's prefix with its
    registry copied and every other file linked, and served by a wineserver of its own. The secure store is left
    out, so that whatever store exists afterwards was written during this run.

    Its windows live on a Wine desktop the size of the screen: without a window manager on the
    virtual display only Wine's own desktop draws title bars, and a person looking at the
    screenshot should read the windows' titles."""

    def __init__(self, wine_run, shared_prefix, desktop_size="1920x1080", path=None):
        self.workdir = None if path else tempfile.mkdtemp(prefix="vembra-system-")
        self.path = path or os.path.join(self.workdir, "prefix")
        make_private_prefix(wine_run, shared_prefix, self.path,
                            leave_out=["flutter_secure_storage.dat"])
        self._use_desktop(desktop_size)

    def _use_desktop(self, size):
        # Written before any Wine process of this prefix starts, so the first one reads it.
        with open(os.path.join(self.path, "user.reg"), "a", encoding="utf-8") as registry:
            registry.write('\n[Software\\\\Wine\\\\Explorer]\n"Desktop"="Default"\n'
                           '\n[Software\\\\Wine\\\\Explorer\\\\Desktops]\n"Default"="%s"\n' % size)

    def env(self):
        return {"WINE_RUN_PREFIX": self.path, "WINEPREFIX": self.path}

    def close(self):
        env = dict(os.environ, **self.env())
        for flag in ("-k", "-w"):
            subprocess.run([WINESERVER, flag], env=env, check=False, timeout=60,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.workdir or self.path, ignore_errors=True)


def move_window(wine_run, mover, prefix, hwnd, x, y):
    """Moves a window on the Wine desktop from another process; returns its new rectangle."""
    completed = subprocess.run([wine_run, mover, str(hwnd), str(x), str(y)], capture_output=True,
                               text=True, timeout=60,
                               env=dict(os.environ, WINE_RUN_PREFIX=prefix, WINEDEBUG="-all"))
    if completed.returncode != 0:
        raise RuntimeError("window_mover: " + completed.stderr.strip())
    return json.loads(completed.stdout.strip().splitlines()[-1])


def place_beside(main_rect, secondary_rect, screen=(1920, 1080), margin=20):
    """Where the secondary window goes so that the main window's title and top-left content,
    and the whole secondary window, stay in sight: the screen's lower right corner."""
    x = max(screen[0] - secondary_rect["width"] - margin, main_rect["left"] + main_rect["width"] // 2)
    y = max(screen[1] - secondary_rect["height"] - margin, main_rect["top"] + 200)
    return x, y


class Automation:
    """The stand-in application's automation endpoint."""

    def __init__(self, port):
        self.port = port

    def request(self, method, path, body=None, timeout=30):
        return automation_call(self.port, method, path, body, timeout=timeout)

    def windows(self):
        return self.request("GET", "/windows")

    def app(self):
        return self.request("GET", "/app")

    def settled_app(self):
        """The application's state once its start-up calls (show the main window, store the
        agent token) have been answered; None before."""
        app = self.app()
        return app if "pending" not in (app["window_show"], app["token_store"]) else None

    def window(self, hwnd):
        return next((w for w in self.windows() if w["hwnd"] == hwnd), None)

    def visible_main_window(self):
        return next((w for w in self.windows()
                     if w["class"] == MAIN_WINDOW_CLASS and w["visible"]), None)

    def engine_entry(self, engine):
        return next((e for e in self.app()["engines"] if e["engine"] == engine), None)

    def status_text(self, engine):
        """What the application shows in the engine's window, once it has set it."""
        entry = self.engine_entry(engine)
        return entry.get("status") if entry else None

    def open_window(self, title, arguments=None):
        """Opens a secondary window through the application; returns its window record once it
        is visible and its application has set what the window shows."""
        opened = self.request("POST", "/windows/open", {"title": title, "arguments": arguments or {}})
        if opened.get("engine") is None:
            raise RuntimeError("the secondary window's application did not start: %s" % opened)
        window = wait_for(lambda: next((w for w in self.windows()
                                        if w["hwnd"] == opened["hwnd"] and w["visible"]), None),
                          30, "the secondary window to be visible")
        status = wait_for(lambda: self.status_text(opened["engine"]), 30,
                          "the secondary window's application to set its text")
        return dict(window, window_id=opened["window_id"], status=status)

    def close_main_window(self):
        return self.request("POST", "/quit", {})


class Host:
    """vembranotes.exe started from its folder, so that "data" resolves, with the automation
    endpoint's port written to a file and the agent API on the given port."""

    def __init__(self, wine_run, exe, agent_api_port, extra_env=None, args=()):
        self.workdir = tempfile.mkdtemp(prefix="vembra-host-")
        self.port_file = os.path.join(self.workdir, "automation.port")
        self.stderr_path = os.path.join(self.workdir, "stderr.txt")
        self.agent_api_port = agent_api_port
        env = dict(os.environ, WINEDEBUG="-all",
                   STANDIN_AGENT_API_PORT=str(agent_api_port),
                   STANDIN_AUTOMATION_PORT_FILE=windows_path(self.port_file))
        for name in ("STANDIN_AUTOMATION_PORT", "STANDIN_SECURE_STORE_PATH"):
            env.pop(name, None)
        env.update(extra_env or {})
        with open(self.stderr_path, "w") as stderr:
            self.process = subprocess.Popen([wine_run, exe, *args], cwd=os.path.dirname(exe),
                                            env=env, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=stderr)
        self.automation = None

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def _alive(self, what):
        if self.process.poll() is not None:
            raise RuntimeError("vembranotes ended with %d while waiting for %s:\n%s"
                               % (self.process.returncode, what, self.stderr()))

    def wait_automation(self, timeout=90):
        def port():
            self._alive("the automation endpoint")
            return read_port_file(self.port_file)
        self.automation = Automation(wait_for(port, timeout, "the automation endpoint's port"))
        return self.automation

    def wait_main_window(self, timeout=60):
        def shown():
            self._alive("the main window")
            return self.automation.visible_main_window()
        return wait_for(shown, timeout, "the main window to be shown")

    def wait_agent_api(self, timeout=60):
        url = "http://127.0.0.1:%d/api/v1/status" % self.agent_api_port

        def answers():
            self._alive("the agent API")
            try:
                with urllib.request.urlopen(url, timeout=5) as answer:
                    return json.loads(answer.read())
            except (OSError, ValueError):
                return None
        return wait_for(answers, timeout, "the agent API at " + url)

    def wait_exit(self, timeout=60):
        return self.process.wait(timeout=timeout)

    def stop(self):
        """Ends the host however it stands: through its main window if it still answers."""
        stop_host(self.process, self.automation.port if self.automation else None)
        shutil.rmtree(self.workdir, ignore_errors=True)


MCP_SESSION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "mcp_session.mjs")
SESSION_STEPS = ["initialize", "tools/list", "tools/call create_note", "tools/call get_note"]
SESSION_NOTE = ("Hello from an MCP client",
                "Written through vembra_mcp with the token from the secure store.")


def mcp_session(node, wine_run, bridge_exe, prefix, agent_api_port, timeout=120):
    """One MCP SDK session through the bridge (a path Wine understands), which takes its token
    from the secure store of the prefix; returns the session's report and its exchanges."""
    env = dict(os.environ, WINE_RUN=wine_run, VEMBRA_MCP_EXE=bridge_exe,
               VEMBRA_HTTP_URL="http://127.0.0.1:%d/api/v1/mcp" % agent_api_port,
               VEMBRA_USE_KEYCHAIN="1", WINE_RUN_PREFIX=prefix)
    for name in ("VEMBRA_TOKEN", "VEMBRA_SECURE_STORE_PATH"):
        env.pop(name, None)
    completed = subprocess.run([node, MCP_SESSION], env=env, capture_output=True, text=True,
                               timeout=timeout)
    if completed.returncode != 0:
        raise AssertionError("the MCP session ended with %d:\n%s" % (completed.returncode,
                                                                     completed.stderr))
    return json.loads(completed.stdout.strip().splitlines()[-1]), completed.stderr


def session_problems(report):
    """What went wrong in a session's report: every step done, the tools listed, the note
    created and read back unchanged. Empty when nothing did."""
    problems = []
    if "error" in report:
        problems.append("error: %s" % report["error"])
    if report.get("steps") != SESSION_STEPS:
        problems.append("steps %s, not %s" % (report.get("steps"), SESSION_STEPS))
        return problems
    if not report["server"].get("name"):
        problems.append("the server gave no name")
    if not {"create_note", "get_note", "list_notes"} <= set(report["tools"]):
        problems.append("tools %s" % report["tools"])
    if report["created"].get("isError") or report["read"].get("isError"):
        problems.append("a tool call failed: %s, %s" % (report["created"], report["read"]))
        return problems
    created = json.loads(report["created"]["content"][0]["text"])
    note = json.loads(report["read"]["content"][0]["text"])
    if (note["id"], note["title"], note["body"]) != (created["id"],) + SESSION_NOTE:
        problems.append("read back %s after creating %s" % (note, created))
    return problems


def screenshot(display, path):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    subprocess.run(["import", "-display", display, "-window", "root", path], check=True,
                   timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return path


def distinct_colours(path, rect=None):
    """Distinct colours of the picture, or of a window's rectangle in it."""
    crop = []
    if rect:
        crop = ["-crop", "%dx%d+%d+%d" % (rect["width"], rect["height"], max(rect["left"], 0),
                                          max(rect["top"], 0)), "+repage"]
    result = subprocess.run(["convert", path, *crop, "-format", "%k", "info:"], check=True,
                            timeout=60, capture_output=True, text=True)
    return int(result.stdout.strip())


def screenshot_showing(display, path, rects, timeout=30):
    """Screenshots until every rectangle shows more than a plain fill (windows paint shortly
    after they appear); returns the path of the last picture, drawn or not."""
    try:
        wait_for(lambda: all(distinct_colours(screenshot(display, path), r) > 2 for r in rects),
                 timeout, "the windows to be drawn", 0.5)
    except TimeoutError:
        pass
    return path


# The command line of scripts/run.sh: each command prints what it saw.

def _command_wait_ready(options):
    pid = options.pid

    def alive(what):
        # The script reaps the host only at the end: an ended host is a zombie until then.
        try:
            with open("/proc/%d/stat" % pid) as f:
                ended = f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
        except OSError:
            ended = True
        if ended:
            raise RuntimeError("vembranotes ended while waiting for " + what)

    def port():
        alive("the automation endpoint")
        return read_port_file(options.port_file)
    automation = Automation(wait_for(port, options.timeout, "the automation endpoint's port"))
    print("run: automation endpoint at http://127.0.0.1:%d" % automation.port)

    def agent_api():
        alive("the agent API")
        try:
            with urllib.request.urlopen(options.agent_api_url + "/api/v1/status", timeout=5) as a:
                return a.read().decode()
        except OSError:
            return None
    print("run: agent API status: %s" % wait_for(agent_api, options.timeout, "the agent API"))

    def shown():
        alive("the main window")
        return automation.visible_main_window()
    window = wait_for(shown, options.timeout, "the main window to be shown")
    # The bridge reads the token from the store, so the application's write must be done.
    app = wait_for(automation.settled_app, options.timeout, "the application to store the agent token")
    main = next(e for e in app["engines"] if e["main"])
    print('run: main window "%s" visible at %s, %dx%d; shown by the application: %s'
          % (window["title"], (window["rect"]["left"], window["rect"]["top"]),
             window["rect"]["width"], window["rect"]["height"], app["window_show"]))
    print("run: application state: %s" % main.get("status", ""))
    for store in secure_store_files(os.environ.get("WINEPREFIX", "")):
        print("run: the application's secure store: %s" % store)


def _command_make_prefix(options):
    prefix = IsolatedPrefix(options.wine_run, options.source, path=options.path)
    print("run: Wine prefix of this run at %s, its windows on a Wine desktop" % prefix.path)


def _command_open_window(options):
    automation = Automation(options.port)
    window = automation.open_window(options.title, {"opened_by": "run.sh"})
    print('run: secondary window %d "%s" visible at %s, %dx%d, showing "%s"'
          % (window["window_id"], window["title"], (window["rect"]["left"], window["rect"]["top"]),
             window["rect"]["width"], window["rect"]["height"], window["status"]))
    x, y = place_beside(automation.visible_main_window()["rect"], window["rect"])
    moved = move_window(options.wine_run, options.mover, options.prefix, window["hwnd"], x, y)
    print("run: moved it beside the main window, to %s" % ((moved["left"], moved["top"]),))
    screenshot_showing(options.display, options.probe_picture,
                       [automation.visible_main_window()["rect"], automation.window(window["hwnd"])["rect"]])


def _command_close(options):
    Automation(options.port).close_main_window()
    print("run: asked the main window to close")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__)
    commands = parser.add_subparsers(dest="command", required=True)
    ready = commands.add_parser("wait-ready", help="wait for the automation endpoint, the agent "
                                "API and the visible main window")
    ready.add_argument("--port-file", required=True)
    ready.add_argument("--pid", type=int, required=True)
    ready.add_argument("--agent-api-url", required=True)
    ready.add_argument("--timeout", type=float, default=120)
    ready.set_defaults(run=_command_wait_ready)
    maker = commands.add_parser("make-prefix", help="a Wine prefix of this run's own")
    maker.add_argument("--wine-run", required=True)
    maker.add_argument("--source", required=True)
    maker.add_argument("--path", required=True)
    maker.set_defaults(run=_command_make_prefix)
    opener = commands.add_parser("open-window", help="open a secondary window, move it beside "
                                 "the main window, and wait until both are drawn")
    opener.add_argument("--port", type=int, required=True)
    opener.add_argument("--title", required=True)
    opener.add_argument("--wine-run", required=True)
    opener.add_argument("--mover", required=True)
    opener.add_argument("--prefix", required=True)
    opener.add_argument("--display", required=True)
    opener.add_argument("--probe-picture", required=True,
                        help="where to screenshot while waiting for both windows to be drawn")
    opener.set_defaults(run=_command_open_window)
    closer = commands.add_parser("close", help="close the main window")
    closer.add_argument("--port", type=int, required=True)
    closer.set_defaults(run=_command_close)
    options = parser.parse_args(argv)
    try:
        options.run(options)
    except (AssertionError, RuntimeError, TimeoutError, OSError) as error:
        print("run: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    sys.exit(main())
