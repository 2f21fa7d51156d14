#!/usr/bin/env python3
"""Runs a command (a Windows test program, or a test script that starts Wine programs) in a
copy of the test prefix, served by a wineserver of its own, with settings the shared prefix
must not get:

  --dpi N                the monitor DPI (the shared prefix keeps 96); the command also sees
                         it as HOST_TEST_DPI;
  --unmanaged-windows    top-level windows are not handed to a window manager. Xvfb has none,
                         so Wine waits 2 s for one at every hide or destruction of a managed
                         window; tests that open and close many windows would spend their time
                         waiting.

A command that does not start with a Windows program (.exe) runs as it is, with WINEPREFIX and
WINE_RUN_PREFIX pointing at the copy."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from wine_prefix_copy import make_private_prefix


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--dpi", type=int)
    parser.add_argument("--unmanaged-windows", action="store_true")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    workdir = tempfile.mkdtemp(prefix="host-prefix-")
    prefix = os.path.join(workdir, "prefix")
    env = dict(os.environ, WINE_RUN_PREFIX=prefix, WINEPREFIX=prefix)
    if args.dpi is not None:
        env["HOST_TEST_DPI"] = str(args.dpi)
    wineserver = shutil.which("wineserver", path="/usr/lib/wine:" + env.get("PATH", ""))

    def reg_add(key, name, kind, value):
        subprocess.run([args.wine_run, "reg", "add", key, "/v", name, "/t", kind, "/d", value, "/f"],
                       env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    try:
        make_private_prefix(args.wine_run, args.prefix, prefix)
        if args.dpi is not None:
            reg_add(r"HKCU\Control Panel\Desktop", "LogPixels", "REG_DWORD", str(args.dpi))
        if args.unmanaged_windows:
            reg_add(r"HKCU\Software\Wine\X11 Driver", "Managed", "REG_SZ", "N")
        # Settings are read when the wineserver's session starts.
        subprocess.run([wineserver, "-k"], env=env, check=False)
        subprocess.run([wineserver, "-w"], env=env, check=False)
        # One wineserver for the whole command, as the test script keeps one for the shared prefix.
        subprocess.run([wineserver, "-p"], env=env, check=False)
        if command[:1] and command[0].lower().endswith(".exe"):
            command = [args.wine_run] + command
        completed = subprocess.run(command, env=env, check=False)
        return completed.returncode
    finally:
        subprocess.run([wineserver, "-k"], env=env, check=False)
        subprocess.run([wineserver, "-w"], env=env, check=False)
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
