#!/usr/bin/env python3
"""Runs a Windows test program with the monitor DPI set to a given value, in a copy of the
test prefix (the shared prefix keeps 96 DPI) served by a wineserver of its own."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile


sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from wine_prefix_copy import copy_prefix  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--dpi", type=int, required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    # Make sure the shared prefix exists before it is copied.
    subprocess.run([args.wine_run, "cmd", "/c", "exit"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    workdir = tempfile.mkdtemp(prefix="host-dpi-")
    prefix = os.path.join(workdir, "prefix")
    env = dict(os.environ, WINE_RUN_PREFIX=prefix, WINEPREFIX=prefix, HOST_TEST_DPI=str(args.dpi))
    wineserver = shutil.which("wineserver", path="/usr/lib/wine:" + env.get("PATH", ""))
    try:
        copy_prefix(args.prefix, prefix, ignore=shutil.ignore_patterns("*.lock"))
        subprocess.run([args.wine_run, "reg", "add", r"HKCU\Control Panel\Desktop", "/v",
                        "LogPixels", "/t", "REG_DWORD", "/d", str(args.dpi), "/f"],
                       env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The DPI is read when the wineserver's session starts.
        subprocess.run([wineserver, "-k"], env=env, check=False)
        subprocess.run([wineserver, "-w"], env=env, check=False)
        completed = subprocess.run([args.wine_run] + command, env=env, check=False)
        return completed.returncode
    finally:
        subprocess.run([wineserver, "-k"], env=env, check=False)
        subprocess.run([wineserver, "-w"], env=env, check=False)
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
