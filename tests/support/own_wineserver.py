#!/usr/bin/env python3
"""Runs a command in a Wine prefix that belongs to its test, served by a wineserver that this
runner starts first and ends last, so that no wineserver outlives the test on that prefix:

  own_wineserver.py --prefix <Wine prefix> -- <command...>

The command sees WINEPREFIX and WINE_RUN_PREFIX pointing at the prefix; its exit status is the
runner's."""
import argparse
import os
import subprocess
import sys

from wine_prefix_copy import WINESERVER, end_wineserver


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    env = dict(os.environ, WINEPREFIX=args.prefix, WINE_RUN_PREFIX=args.prefix)
    os.makedirs(args.prefix, exist_ok=True)
    end_wineserver(env)  # one that an earlier test left on the prefix
    subprocess.run([WINESERVER, "-p"], env=env, check=True, timeout=60)
    try:
        return subprocess.run(command, env=env, check=False).returncode
    finally:
        subprocess.run([WINESERVER, "-k"], env=env, check=False, timeout=60)
        end_wineserver(env)


if __name__ == "__main__":
    sys.exit(main())
